#include "internal/shell/gtk/window_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"

namespace calyra::shell::gtk {
namespace {

namespace fs = std::filesystem;

constexpr Size kDefaults{1024, 768};
constexpr Size kMinimum{800, 600};
const std::vector<Rect> kOneScreen{{0, 0, 1280, 1024}};
// A primary 1920x1080 screen with a 32 px panel at the top, and a 1280x1024 screen to its right.
const std::vector<Rect> kTwoScreens{{0, 32, 1920, 1048}, {1920, 0, 1280, 1024}};

bool operator==(const Placement& a, const Placement& b) {
  return a.size.width == b.size.width && a.size.height == b.size.height &&
         a.position.has_value() == b.position.has_value() &&
         (!a.position || (a.position->x == b.position->x && a.position->y == b.position->y)) &&
         a.maximized == b.maximized;
}

std::string describe(const Placement& p) {
  std::string text = std::to_string(p.size.width) + "x" + std::to_string(p.size.height);
  text += p.position ? " at " + std::to_string(p.position->x) + "," + std::to_string(p.position->y)
                     : " centred";
  if (p.maximized) text += " maximised";
  return text;
}

TEST(WindowStateText, RoundTripsWithAndWithoutPosition) {
  WindowState placed{{1200, 900}, Point{-40, 25}, true, "light"};
  auto back = decodeWindowState(encodeWindowState(placed));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size.width, 1200);
  EXPECT_EQ(back->size.height, 900);
  ASSERT_TRUE(back->position);
  EXPECT_EQ(back->position->x, -40);
  EXPECT_EQ(back->position->y, 25);
  EXPECT_TRUE(back->maximized);
  EXPECT_EQ(back->mode, "light");

  WindowState unplaced{{900, 700}, std::nullopt, false, "dark"};
  const std::string text = encodeWindowState(unplaced);
  EXPECT_EQ(text.find("\"x\""), std::string::npos) << text;
  back = decodeWindowState(text);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->position);
  EXPECT_EQ(back->mode, "dark");
}

TEST(WindowStateText, OnlySizeIsRequired) {
  auto state = decodeWindowState(R"({"width": 1000, "height": 700})");
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->position);
  EXPECT_FALSE(state->maximized);
  EXPECT_EQ(state->mode, "dark");
}

TEST(WindowStateText, DamagedOrHostileTextIsNoState) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::vector<std::string> cases = {
      "",
      "not json",
      "{\"width\": 1024, \"height\": 768",  // cut short
      "[]",
      "null",
      "{}",
      R"({"width": 1024})",
      R"({"width": "1024", "height": 768})",
      R"({"width": 1024.5, "height": 768})",
      R"({"width": 0, "height": 768})",
      R"({"width": -1024, "height": 768})",
      R"({"width": 1e9, "height": 768})",
      R"({"width": 99999999999, "height": 768})",
      R"({"width": 18446744073709551615, "height": 768})",
      R"({"width": 1024, "height": 768, "x": 10})",
      R"({"width": 1024, "height": 768, "x": 10, "y": "20"})",
      R"({"width": 1024, "height": 768, "x": -9223372036854775808, "y": 0})",
      R"({"width": 1024, "height": 768, "maximized": "yes"})",
      R"({"width": 1024, "height": 768, "mode": "Light"})",
      R"({"width": 1024, "height": 768, "mode": null})",
      deep,
  };
  for (const std::string& text : cases) EXPECT_FALSE(decodeWindowState(text)) << text.substr(0, 80);
}

TEST(WindowPlacement, StoredStateIsMadeSafeForTheScreens) {
  struct Case {
    const char* what;
    std::optional<WindowState> stored;
    std::vector<Rect> areas;
    Placement expected;
  };
  const std::vector<Case> cases = {
      {"nothing stored: defaults, centred", std::nullopt, kOneScreen, {kDefaults, {}, false}},
      {"kept as stored",
       WindowState{{1100, 800}, Point{50, 60}, false, "dark"},
       kOneScreen,
       {{1100, 800}, Point{50, 60}, false}},
      {"too small: raised to the minimum",
       WindowState{{300, 200}, Point{10, 10}, false, "dark"},
       kOneScreen,
       {kMinimum, Point{10, 10}, false}},
      {"larger than the screen: cut to it",
       WindowState{{5000, 4000}, Point{0, 0}, false, "dark"},
       kOneScreen,
       {{1280, 1024}, Point{0, 0}, false}},
      {"off screen: centred",
       WindowState{{1024, 768}, Point{20000, -9000}, false, "dark"},
       kOneScreen,
       {{1024, 768}, {}, false}},
      {"partly off screen: moved inside",
       WindowState{{1024, 768}, Point{900, -100}, false, "dark"},
       kOneScreen,
       {{1024, 768}, Point{256, 0}, false}},
      {"maximised stays maximised",
       WindowState{{1024, 768}, Point{5, 5}, true, "dark"},
       kOneScreen,
       {{1024, 768}, Point{5, 5}, true}},
      {"no position: centred at the stored size",
       WindowState{{1000, 700}, {}, false, "dark"},
       kOneScreen,
       {{1000, 700}, {}, false}},
      {"no position, too large: cut to the primary screen",
       WindowState{{3000, 3000}, {}, false, "dark"},
       kTwoScreens,
       {{1920, 1048}, {}, false}},
      {"on the second screen: cut to that one",
       WindowState{{3000, 1500}, Point{2000, 10}, false, "dark"},
       kTwoScreens,
       {{1280, 1024}, Point{1920, 0}, false}},
      {"under the panel: moved below it",
       WindowState{{1024, 768}, Point{100, 0}, false, "dark"},
       kTwoScreens,
       {{1024, 768}, Point{100, 32}, false}},
      {"a screen smaller than the minimum: the minimum at its corner",
       WindowState{{1024, 768}, Point{100, 100}, false, "dark"},
       {{0, 0, 640, 480}},
       {kMinimum, Point{0, 0}, false}},
      {"screens unknown: only the minimum applies",
       WindowState{{400, 5000}, Point{-5000, 5000}, false, "dark"},
       {},
       {{800, 5000}, {}, false}},
      {"coordinates at the limits do not overflow",
       WindowState{{1 << 20, 1 << 20}, Point{(1 << 20) - 1, -(1 << 20)}, false, "dark"},
       kOneScreen,
       {{1280, 1024}, {}, false}},
  };
  for (const Case& c : cases) {
    const Placement placed = placeWindow(c.stored, c.areas, kDefaults, kMinimum);
    EXPECT_TRUE(placed == c.expected)
        << c.what << ": got " << describe(placed) << ", expected " << describe(c.expected);
  }
}

class WindowStateFile : public ::testing::Test {
 protected:
  testing::TempHome home;
  fs::path path() {
    auto p = windowStatePath();
    EXPECT_TRUE(p) << p.error().text();
    return *p;
  }
  void write(const std::string& text) { std::ofstream(path(), std::ios::binary) << text; }
};

TEST_F(WindowStateFile, LivesInTheDataDirectoryAndRoundTrips) {
  EXPECT_EQ(path(), home.dataDir() / "window.json");
  EXPECT_FALSE(loadWindowState(path()));  // nothing stored yet

  ASSERT_TRUE(saveWindowState(path(), {{1111, 777}, Point{3, 4}, false, "light"}));
  auto back = loadWindowState(path());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size.width, 1111);
  EXPECT_EQ(back->mode, "light");
  struct stat st {};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the file itself: no temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.dataDir()), fs::directory_iterator()), 1);
}

TEST_F(WindowStateFile, AnUnusableFileIsIgnoredAndReplacedByTheNextSave) {
  write("{\"width\": 1024, \"height\": \x01");
  EXPECT_FALSE(loadWindowState(path()));
  write(R"({"width": 1024, "height": 768, "padding": ")" + std::string(10000, 'x') + "\"}");
  EXPECT_FALSE(loadWindowState(path())) << "larger than any real state";
  ASSERT_TRUE(saveWindowState(path(), {{900, 650}, std::nullopt, false, "dark"}));
  auto back = loadWindowState(path());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size.height, 650);
}

TEST_F(WindowStateFile, SomethingOtherThanAFileIsIgnoredWithoutBlocking) {
  ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
  EXPECT_FALSE(loadWindowState(path()));  // a read would wait for a writer forever
  fs::remove(path());
  fs::create_directory(path());
  EXPECT_FALSE(loadWindowState(path()));
  EXPECT_FALSE(saveWindowState(path(), {{900, 650}, std::nullopt, false, "dark"}));
}

}  // namespace
}  // namespace calyra::shell::gtk
