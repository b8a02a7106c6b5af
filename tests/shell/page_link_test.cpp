// The desktop shell's way to the page, with a real web view: a page that stops taking messages
// (its web process stopped) holds the senders up once its room is taken, the shell's memory
// stays bounded, and when the page runs again it receives every piece, in order.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/bridge/outbox.h"
#include "internal/shell/gtk/page_link.h"
#include "tests/shell/main_loop.h"
#include "tests/shell/web_processes.h"

namespace calyra::shell::gtk {
namespace {

using namespace std::chrono_literals;

using testing::spinUntil;
using testing::webProcesses;

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

// A script's answer, as text.
std::string evaluate(WebKitWebView* view, const char* script) {
  std::string result;
  bool done = false;
  struct Wait {
    std::string* result;
    bool* done;
  } wait{&result, &done};
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        if (JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, nullptr)) {
          char* text = jsc_value_to_string(value);
          *w->result = text;
          g_free(text);
          g_object_unref(value);
        }
        *w->done = true;
      },
      &wait);
  spinUntil([&] { return done; });
  return result;
}

// A window showing one page, its view with a content manager of its own; gone at scope end.
struct ShownPage {
  WebKitUserContentManager* content = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;

  ShownPage() {
    gtk_init(nullptr, nullptr);
    content = webkit_user_content_manager_new();
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
  }
  ShownPage(const ShownPage&) = delete;
  ShownPage& operator=(const ShownPage&) = delete;
  ~ShownPage() {
    gtk_widget_destroy(window);
    g_object_unref(content);
  }

  // Loads `html`; whether it finished loading.
  bool load(const char* html) {
    bool loaded = false;
    const gulong handler = g_signal_connect(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
          if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
        }),
        &loaded);
    webkit_web_view_load_html(view, html, "about:blank");
    const bool finished = spinUntil([&] { return loaded; });
    g_signal_handler_disconnect(view, handler);
    return finished;
  }
};

constexpr const char* kPage = R"(<!doctype html><script>
  window.pieces = 0; window.bytes = 0; window.inOrder = true;
  window.__calyraReceive = (batch) => {
    for (const m of JSON.parse(batch)) {
      const piece = m.args[0];
      if (!piece.startsWith(String(window.pieces) + ":")) window.inOrder = false;
      window.pieces++; window.bytes += piece.length;
    }
    return null;
  };
</script>)";

TEST(PageLink, APageThatStopsTakingHoldsTheAnswerUpAndGetsItWholeLater) {
  ShownPage page;
  ASSERT_TRUE(page.load(kPage));
  const auto renderers = webProcesses();
  ASSERT_FALSE(renderers.empty());

  {
    PageLink link(page.view, page.content, bridge::Table{});
    const Context context = link.context(std::stop_token{});
    // 32 MiB of answer in pieces of 16 KiB, numbered so the page can tell their order.
    constexpr int kPieces = 2048;
    const std::string filler(16 * 1024, 'x');
    std::atomic<int> sent{0};

    for (pid_t pid : renderers) kill(pid, SIGSTOP);
    const long before = residentKiB();
    std::thread sender([&] {
      for (int i = 0; i < kPieces; ++i) {
        context.emitText("stream-chunk", std::to_string(i) + ":" + filler);
        ++sent;
      }
    });
    // The page is not taking: the sender is held up after about a room's worth.
    spinUntil([&] { return false; }, 2s);
    const int heldAt = sent.load();
    const long during = residentKiB();
    EXPECT_LT(heldAt, kPieces / 4) << "the sender was not held up";
    EXPECT_LT(during - before, 64 * 1024) << "KiB grown while the page was stopped";
    std::printf("page stopped: %d of %d pieces sent, RSS grew %ld KiB\n", heldAt, kPieces,
                during - before);

    for (pid_t pid : renderers) kill(pid, SIGCONT);
    ASSERT_TRUE(spinUntil([&] { return sent.load() == kPieces; }));
    sender.join();
    ASSERT_TRUE(spinUntil(
        [&] { return evaluate(page.view, "String(window.pieces)") == std::to_string(kPieces); }));
    EXPECT_EQ(evaluate(page.view, "String(window.inOrder)"), "true");
    EXPECT_EQ(evaluate(page.view, "String(window.bytes)"),
              std::to_string(kPieces * (filler.size() + 2) + (kPieces - 10) * 1 +
                             (kPieces - 100) * 1 + (kPieces - 1000) * 1));
    link.detach();
  }
}

// Texts that the script carrying them must escape, and ill-formed UTF-8, reach the page as the
// backend wrote them (ill-formed bytes replaced, as everywhere the bridge writes text).
TEST(PageLink, PiecesReachThePageAsWritten) {
  ShownPage page;
  ASSERT_TRUE(page.load(R"(<!doctype html><script>
    window.got = [];
    window.__calyraReceive = (batch) => {
      for (const m of JSON.parse(batch)) window.got.push(m.args[0]);
      return null;
    };
  </script>)"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(a "quoted" \back\slash)", R"(a "quoted" \back\slash)"},
      {"line\nfeed\ttab\r", "line\nfeed\ttab\r"},
      {"\u2028 and \u2029 end lines in old scripts", "\u2028 and \u2029 end lines in old scripts"},
      {"</script><!-- ${x} `tick` '", "</script><!-- ${x} `tick` '"},
      {"ill\xff\xfe"
       "formed \xe2\x82",
       "ill\xef\xbf\xbd\xef\xbf\xbd"
       "formed \xef\xbf\xbd"},
      {"", ""},
  };
  {
    PageLink link(page.view, page.content, bridge::Table{});
    const Context context = link.context(std::stop_token{});
    for (const auto& [sent, _] : cases) context.emitText("stream-chunk", sent);
    const std::string count = std::to_string(cases.size());
    ASSERT_TRUE(
        spinUntil([&] { return evaluate(page.view, "String(window.got.length)") == count; }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string script = "window.got[" + std::to_string(i) + "]";
      EXPECT_EQ(evaluate(page.view, script.c_str()), cases[i].second) << "piece " << i;
    }
    link.detach();
  }
}

}  // namespace
}  // namespace calyra::shell::gtk
