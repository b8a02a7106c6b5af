// The window's web context with a real web view (under the session's Xvfb): the memory settings
// reach the web process it starts, and the window's own settings are ones the engine takes.
#include "internal/shell/gtk/web_context.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/shell/main_loop.h"
#include "tests/shell/web_processes.h"

namespace calyra::shell::gtk {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using testing::spinUntil;
using testing::webProcesses;

// Whether one of this process's web processes runs with `entry` ("NAME=VALUE") in its environment.
bool aWebProcessHas(const std::string& entry) {
  for (pid_t pid : webProcesses()) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ");
    const std::string text =
        std::string(1, '\0') + std::string{std::istreambuf_iterator<char>(file), {}};
    if (text.find(std::string(1, '\0') + entry + '\0') != std::string::npos) return true;
  }
  return false;
}

// Whether one of this process's web processes has mapped a file named `name`.
bool aWebProcessMaps(const std::string& name) {
  for (pid_t pid : webProcesses()) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/maps");
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    if (text.find("/" + name + "\n") != std::string::npos) return true;
  }
  return false;
}

struct Shown {
  GtkWidget* window;
  WebKitWebView* view;
  std::optional<WebKitWebProcessTerminationReason> ended;
};

// A window showing a small page in a view of `context`.
void show(Shown& shown, WebKitWebContext* context) {
  shown.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  shown.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(shown.window), GTK_WIDGET(shown.view));
  gtk_widget_show_all(shown.window);
  g_signal_connect(shown.view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                  gpointer data) { static_cast<Shown*>(data)->ended = reason; }),
                   &shown);
  webkit_web_view_load_html(shown.view, "<p>A page.</p>", "about:blank");
}

// What `script` evaluates to in the shown page, as text; nothing if it failed or the page ended.
std::optional<std::string> evaluate(Shown& shown, const char* script) {
  struct Result {
    bool done = false;
    std::optional<std::string> text;
  } result;
  webkit_web_view_evaluate_javascript(
      shown.view, script, -1, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* async, gpointer data) {
        auto& result = *static_cast<Result*>(data);
        result.done = true;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), async, nullptr);
        if (!value) return;
        gchar* text = jsc_value_to_string(value);
        result.text = text;
        g_free(text);
        g_object_unref(value);
      },
      &result);
  if (!spinUntil([&] { return result.done || shown.ended.has_value(); }) || !result.done) return {};
  return result.text;
}

class WebContext : public ::testing::Test {
 protected:
  void SetUp() override {
    gtk_init(nullptr, nullptr);
    // Settings the engine refuses are reported as critical warnings: they fail the test.
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
  }
};

TEST_F(WebContext, TheWebProcessWatchesItsMemoryAsItsContextSays) {
  // A limit the page is over from its start, with a kill threshold: the engine ends the process
  // for its memory, which it does only if the settings reached it.
  auto context = makeWebContext(
      {.limitMiB = 20, .conservative = 0.2, .strict = 0.4, .kill = 0.5, .pollSeconds = 0.2});
  EXPECT_EQ(webkit_web_context_get_cache_model(context.get()), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  Shown shown{};
  show(shown, context.get());
  ASSERT_TRUE(spinUntil([&] { return shown.ended.has_value(); }));
  EXPECT_EQ(*shown.ended, WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
  gtk_widget_destroy(shown.window);
}

TEST_F(WebContext, TheWindowsSettingsLeaveThePageRunning) {
  // The window's settings are accepted as they are; its thresholds, checked sooner than the
  // window checks them, let a measurement pass, and the page still answers.
  EXPECT_NE(makeWebContext(kWindowMemory).get(), nullptr);
  WebMemory memory = kWindowMemory;
  memory.pollSeconds = 0.2;
  auto context = makeWebContext(memory);
  Shown shown{};
  show(shown, context.get());
  const auto end =
      Clock::now() + std::chrono::milliseconds(static_cast<int>(memory.pollSeconds * 1000 + 500));
  spinUntil([&] { return Clock::now() >= end || shown.ended.has_value(); });
  bool answered = false;
  webkit_web_view_evaluate_javascript(
      shown.view, "document.body.textContent", -1, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (value) {
          *static_cast<bool*>(data) = true;
          g_object_unref(value);
        }
      },
      &answered);
  ASSERT_TRUE(spinUntil([&] { return answered || shown.ended.has_value(); }));
  EXPECT_FALSE(shown.ended.has_value());
  EXPECT_TRUE(answered);
  gtk_widget_destroy(shown.window);
}

TEST_F(WebContext, TheWebProcessTakesTheEnginesOptionsAndTheUsersOwnValueIsKept) {
  g_setenv("JSC_useGenerationalGC", "true", TRUE);
  setWebProcessOptions();
  EXPECT_STREQ(g_getenv("JSC_useGenerationalGC"), "true");
  g_unsetenv("JSC_useGenerationalGC");
  setWebProcessOptions();
  auto context = makeWebContext(kWindowMemory);
  Shown shown{};
  show(shown, context.get());
  EXPECT_TRUE(spinUntil([&] { return aWebProcessHas("JSC_useGenerationalGC=false"); }));
  EXPECT_FALSE(shown.ended.has_value());
  gtk_widget_destroy(shown.window);
}

TEST_F(WebContext, TheExtensionLetsThePageReleaseTheEnginesMemoryAndThePageRunsOn) {
  auto context = makeWebContext(kWindowMemory, CALYRA_TEST_WEB_EXTENSIONS_DIR);
  Shown shown{};
  show(shown, context.get());
  ASSERT_TRUE(spinUntil([&] {
    return evaluate(shown, "typeof __calyraReleaseMemory") ==
           std::optional<std::string>("function");
  }));
  EXPECT_TRUE(aWebProcessMaps("libcalyra-web-extension.so"));
  // The engine has the release the extension looks up by name (an engine that renamed it would
  // answer false), and it drops compiled code and caches after the script returns: twice, with
  // the page working in between and after.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(evaluate(shown, "String(__calyraReleaseMemory())"), "true");
    const auto end = Clock::now() + 300ms;
    spinUntil([&] { return Clock::now() >= end; });
    EXPECT_EQ(evaluate(shown, "[1, 2, 3].map((n) => n * 2).join() + document.body.textContent"),
              "2,4,6A page.");
  }
  EXPECT_FALSE(shown.ended.has_value());
  gtk_widget_destroy(shown.window);
}

TEST_F(WebContext, WithoutTheExtensionThePageHasNoReleaseToCall) {
  auto context = makeWebContext(kWindowMemory);
  Shown shown{};
  show(shown, context.get());
  ASSERT_TRUE(spinUntil([&] { return evaluate(shown, "document.body.textContent") == "A page."; }));
  EXPECT_EQ(evaluate(shown, "typeof __calyraReleaseMemory"), "undefined");
  gtk_widget_destroy(shown.window);
}

}  // namespace
}  // namespace calyra::shell::gtk
