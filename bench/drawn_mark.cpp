// A preload library for the whole-app benchmark (bench/whole_app.py): it adds nothing to the
// application itself. It wraps webkit_user_content_manager_new so that every web view made with
// that manager gets a script that reports, through a message handler of its own, the moment a
// selector is drawn (two animation frames after it appears). Optionally it then clicks one
// element and reports how long the page took to draw a given text in the last matching row.
//
//   CALYRA_BENCH_READY   selector whose presence means "drawn" (default "body")
//   CALYRA_BENCH_CLICK   selector of the element to click once drawn (optional)
//   CALYRA_BENCH_ROWS    selector of the rows the click draws
//   CALYRA_BENCH_TEXT    text the last row holds when the click's result is drawn
//   CALYRA_BENCH_WAIT    milliseconds between "drawn" and the click (default 1000)
//   CALYRA_BENCH_SCRIPT  a file of JavaScript run in the page as well (the stream benchmark's
//                        driver); it reports with calyraBench.postMessage, as lines of its own
//
// Lines on stderr: "calyra-bench: ready page=<ms> dcl=<ms> <CLOCK_MONOTONIC ns>" (page: from
// navigation start to drawn; dcl: to DOMContentLoaded, when the page's scripts have run),
// "calyra-bench: opened <ms from click to drawn> <CLOCK_MONOTONIC ns>".
#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// A JavaScript string literal of an environment value.
std::string literal(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  std::string text = value ? value : fallback;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string script() {
  return "(() => {\n"
         "const ready = " +
         literal("CALYRA_BENCH_READY", "body") + ", click = " + literal("CALYRA_BENCH_CLICK", "") +
         ", rows = " + literal("CALYRA_BENCH_ROWS", "") +
         ", text = " + literal("CALYRA_BENCH_TEXT", "") + ", wait = Number(" +
         literal("CALYRA_BENCH_WAIT", "1000") +
         ");\n"
         "const post = (m) => window.webkit.messageHandlers.calyraBench.postMessage(m);\n"
         "const frames = (f) => requestAnimationFrame(() => requestAnimationFrame(f));\n"
         "const until = (test, then) => { const step = () => test() ? then() : "
         "requestAnimationFrame(step); step(); };\n"
         "const opened = () => { const all = document.querySelectorAll(rows); "
         "return all.length > 0 && all[all.length - 1].textContent.includes(text); };\n"
         "until(() => document.querySelector(ready), () => frames(() => {\n"
         "  const nav = performance.getEntriesByType('navigation')[0] || {};\n"
         "  post('ready page=' + performance.now().toFixed(0) + ' dcl=' + "
         "(nav.domContentLoadedEventEnd || 0).toFixed(0));\n"
         "  if (!click) return;\n"
         "  setTimeout(() => {\n"
         "    const started = performance.now();\n"
         "    document.querySelector(click).click();\n"
         "    until(opened, () => frames(() => post('opened ' + (performance.now() - "
         "started).toFixed(1))));\n"
         "  }, wait);\n"
         "}));\n"
         "})();";
}

void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "calyra-bench: %s %lld\n", text,
               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stderr);
  g_free(text);
}

// The web processes need none of this.
[[gnu::constructor]] void dropFromChildren() {
  unsetenv("LD_PRELOAD");
}

}  // namespace

extern "C" WebKitUserContentManager* webkit_user_content_manager_new() {
  using Make = WebKitUserContentManager* (*)();
  static auto next = reinterpret_cast<Make>(dlsym(RTLD_NEXT, "webkit_user_content_manager_new"));
  WebKitUserContentManager* manager = next();
  const std::string source = script();
  WebKitUserScript* user =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user);
  webkit_user_script_unref(user);
  if (const char* path = std::getenv("CALYRA_BENCH_SCRIPT")) {
    gchar* driver = nullptr;
    if (g_file_get_contents(path, &driver, nullptr, nullptr)) {
      WebKitUserScript* extra =
          webkit_user_script_new(driver, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
      webkit_user_content_manager_add_script(manager, extra);
      webkit_user_script_unref(extra);
      g_free(driver);
    }
  }
  g_signal_connect(manager, "script-message-received::calyraBench", G_CALLBACK(onMessage), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, "calyraBench");
  return manager;
}
