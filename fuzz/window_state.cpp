// The window's stored state (window.json): any text is decoded or ignored without harm; a
// decoded state written out reads back the same; and wherever it says the window was, the
// window opens at least at its minimum size, on a screen when it is placed at all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "internal/shell/gtk/window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calyra::shell::gtk;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto state = decodeWindowState(text);
  if (state) {
    const std::string written = encodeWindowState(*state);
    const auto back = decodeWindowState(written);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(back->size.width == state->size.width && back->size.height == state->size.height);
    FUZZ_CHECK(back->maximized == state->maximized && back->mode == state->mode);
    FUZZ_CHECK(back->position.has_value() == state->position.has_value());
    FUZZ_CHECK(encodeWindowState(*back) == written);
  }
  const std::vector<Rect> screens = {{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}};
  const Size minimum{800, 600};
  const Placement placed = placeWindow(state, screens, {1024, 768}, minimum);
  FUZZ_CHECK(placed.size.width >= minimum.width && placed.size.height >= minimum.height);
  if (placed.position) {
    bool onScreen = false;
    for (const Rect& s : screens) {
      const long right = static_cast<long>(placed.position->x) + placed.size.width;
      const long bottom = static_cast<long>(placed.position->y) + placed.size.height;
      onScreen = onScreen || (placed.position->x < s.x + s.width && right > s.x &&
                              placed.position->y < s.y + s.height && bottom > s.y);
    }
    FUZZ_CHECK(onScreen);
  }
  return 0;
}
