#pragma once

// The window's size, position and maximised state kept across runs in ~/.calyra/window.json,
// and the rules that make a stored state safe to open with on the screens at hand. Nothing here
// touches GTK; any thread may call these functions.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/error.h"

namespace calyra::shell::gtk {

struct Point {
  int x = 0;
  int y = 0;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What window.json holds. `size` is the window's size when it is not maximised, so that
// leaving the maximised state returns to it; `position` is absent where the platform does not
// tell windows where they are. `mode` is the page's light or dark mode last seen, so that the
// window's own parts open in it before the page has said.
struct WindowState {
  Size size;
  std::optional<Point> position;
  bool maximized = false;
  std::string mode = "dark";
};

// How the window opens: its size, where it goes (absent: centred), and whether maximised.
struct Placement {
  Size size;
  std::optional<Point> position;
  bool maximized = false;
};

// window.json's text for `state`: an object with "width", "height", "x" and "y" (only with a
// position), "maximized" and "mode", two-space indent.
std::string encodeWindowState(const WindowState& state);

// The state in a window.json text; std::nullopt for anything else (not JSON, not an object, a
// missing or non-integer size, a half position, numbers out of range, a mode other than "dark"
// or "light"), so that a damaged file is ignored as a whole.
std::optional<WindowState> decodeWindowState(std::string_view text);

// Where a window with `stored` state opens on screens whose work areas are `workAreas` (the
// primary one first): a size below `minimum` is raised to it; a size beyond the work area it is
// placed on is cut down to that area (never below `minimum`); a position is kept when the window
// overlaps a work area, moved into the one it overlaps most, and dropped (centred) when it
// overlaps none. With nothing stored the window opens centred at `defaults`.
Placement placeWindow(const std::optional<WindowState>& stored, const std::vector<Rect>& workAreas,
                      Size defaults, Size minimum);

// "~/.calyra/window.json"; creates "~/.calyra" (0700) if needed.
Result<std::filesystem::path> windowStatePath();

// The stored state; std::nullopt when there is none or it cannot be used (not a regular file,
// larger than any real state, unreadable, or not a valid state): the next save replaces it.
std::optional<WindowState> loadWindowState(const std::filesystem::path& path);

// Replaces the file with `state` whole (a temporary file renamed over it), mode 0600.
Status saveWindowState(const std::filesystem::path& path, const WindowState& state);

}  // namespace calyra::shell::gtk
