#include "internal/shell/gtk/window_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "internal/codec/json.h"
#include "internal/fsys/dirs.h"
#include "internal/settings/config.h"
#include "internal/settings/files.h"

namespace calyra::shell::gtk {
namespace fs = std::filesystem;

namespace {

// Far beyond any real screen, yet small enough that sums of two stay inside an int.
constexpr std::int64_t kCoordinateLimit = 1 << 20;
// A real state is under a hundred bytes; anything much larger is not one.
constexpr off_t kLargestFile = 4096;

std::optional<int> integerIn(const codec::Json& object, const char* key, std::int64_t low,
                             std::int64_t high) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  // Unsigned values above the signed range read as negative through get<int64_t>.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(high))
    return std::nullopt;
  const auto value = it->get<std::int64_t>();
  if (value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

// The area two rectangles share; 0 when they do not meet.
std::int64_t overlap(const Rect& a, const Rect& b) {
  const std::int64_t w =
      std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width) -
      std::max(a.x, b.x);
  const std::int64_t h =
      std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height) -
      std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// `length` cut down to `room`, but never below `floor`.
int fit(int length, int room, int floor) {
  return std::max(std::min(length, room), floor);
}

// `start` moved so that [start, start + length) lies inside [low, low + room) as far as it can;
// a window longer than the room keeps its start at the room's start.
int moveInside(int start, int length, int low, int room) {
  const int high = low + room - length;
  return high < low ? low : std::clamp(start, low, high);
}

}  // namespace

std::string encodeWindowState(const WindowState& state) {
  codec::Json j = codec::Json::object();
  j["width"] = state.size.width;
  j["height"] = state.size.height;
  if (state.position) {
    j["x"] = state.position->x;
    j["y"] = state.position->y;
  }
  j["maximized"] = state.maximized;
  j["mode"] = state.mode;
  return codec::dump(j, 2);
}

std::optional<WindowState> decodeWindowState(std::string_view text) {
  auto parsed = codec::parse(text, {.maxBytes = kLargestFile});
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const codec::Json& j = *parsed;
  WindowState state;
  auto width = integerIn(j, "width", 1, kCoordinateLimit);
  auto height = integerIn(j, "height", 1, kCoordinateLimit);
  if (!width || !height) return std::nullopt;
  state.size = {*width, *height};

  const bool hasX = j.contains("x"), hasY = j.contains("y");
  if (hasX != hasY) return std::nullopt;
  if (hasX) {
    auto x = integerIn(j, "x", -kCoordinateLimit, kCoordinateLimit);
    auto y = integerIn(j, "y", -kCoordinateLimit, kCoordinateLimit);
    if (!x || !y) return std::nullopt;
    state.position = Point{*x, *y};
  }

  if (auto it = j.find("maximized"); it != j.end()) {
    if (!it->is_boolean()) return std::nullopt;
    state.maximized = it->get<bool>();
  }
  if (auto it = j.find("mode"); it != j.end()) {
    if (!it->is_string()) return std::nullopt;
    state.mode = it->get<std::string>();
    if (state.mode != "dark" && state.mode != "light") return std::nullopt;
  }
  return state;
}

Placement placeWindow(const std::optional<WindowState>& stored, const std::vector<Rect>& workAreas,
                      Size defaults, Size minimum) {
  if (!stored) return {defaults, std::nullopt, false};
  Placement placed{
      {std::max(stored->size.width, minimum.width), std::max(stored->size.height, minimum.height)},
      std::nullopt,
      stored->maximized};
  if (workAreas.empty()) return placed;

  // The work area the window overlaps most; the primary one when it overlaps none.
  const Rect* area = &workAreas.front();
  std::int64_t best = 0;
  if (stored->position) {
    const Rect window{stored->position->x, stored->position->y, placed.size.width,
                      placed.size.height};
    for (const Rect& candidate : workAreas) {
      if (const std::int64_t shared = overlap(window, candidate); shared > best) {
        best = shared;
        area = &candidate;
      }
    }
  }
  placed.size = {fit(placed.size.width, area->width, minimum.width),
                 fit(placed.size.height, area->height, minimum.height)};
  if (best > 0) {
    placed.position =
        Point{moveInside(stored->position->x, placed.size.width, area->x, area->width),
              moveInside(stored->position->y, placed.size.height, area->y, area->height)};
  }
  return placed;
}

Result<fs::path> windowStatePath() {
  auto home = settings::homeDir();
  if (!home) return fail(home.error());
  const fs::path dir = *home / ".calyra";
  if (auto made = fsys::makeDirs(dir, 0700); !made) return fail(made.error());
  return dir / "window.json";
}

std::optional<WindowState> loadWindowState(const fs::path& path) {
  // A FIFO or device in the file's place would block or never end a read.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestFile)
    return std::nullopt;
  auto text = settings::readFileIfExists(path, kLargestFile + 1);
  if (!text || !*text) return std::nullopt;
  return decodeWindowState(**text);
}

Status saveWindowState(const fs::path& path, const WindowState& state) {
  return settings::replaceFile(path, encodeWindowState(state), 0600);
}

}  // namespace calyra::shell::gtk
