// Loaded by WebKit into the window's web process (see web_context.h). It gives the page one
// function, `__calyraReleaseMemory()`, that has the engine give back what it holds and no longer
// needs. The engine does that on its own only above its strict memory threshold, checked every
// 30 s; below it, what streaming and redrawing leave behind (caches, the style resolver's state,
// compiled code) stays, and a day of turns grows the process by some 0.7 MiB a turn. The page
// asks for it after a turn has ended or a conversation has opened, when the reader is not
// scrolling or typing (lib/engineMemory.ts).
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include <memory>

namespace {

// The engine's own memory-pressure release, the one its periodic check runs above the strict
// threshold: caches, style resolvers and compiled code are dropped and a collection follows
// soon. Its library exports it, but no public header declares it, so it is looked up by name
// when first needed; an engine without it leaves the page as it is.
struct EngineRelease {
  using Singleton = void* (*)();
  using Release = void (*)(void* handler, bool critical, bool synchronous);
  Singleton handler = nullptr;
  Release release = nullptr;

  static EngineRelease find() {
    EngineRelease found;
    found.handler = reinterpret_cast<Singleton>(
        dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv"));
    found.release = reinterpret_cast<Release>(
        dlsym(RTLD_DEFAULT,
              "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"));
    return found;
  }
};

const EngineRelease& engineRelease() {
  static const EngineRelease engine = EngineRelease::find();
  return engine;
}

gboolean releaseNow(gpointer) {
  const auto& engine = engineRelease();
  // Critical: the whole release; not synchronous: the collection runs when the engine next
  // collects instead of inside this call.
  if (engine.handler && engine.release) engine.release(engine.handler(), true, false);
  return G_SOURCE_REMOVE;
}

// Called from the page's script: the release drops compiled code, so it runs once the script
// has returned, when the main loop is otherwise idle. Answers whether this engine has one.
gboolean onReleaseRequested(gpointer) {
  const auto& engine = engineRelease();
  if (!engine.handler || !engine.release) return FALSE;
  g_idle_add_full(G_PRIORITY_LOW, releaseNow, nullptr, nullptr);
  return TRUE;
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  using Owned = std::unique_ptr<void, decltype(&g_object_unref)>;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  const Owned ownContext(context, g_object_unref);
  JSCValue* function =
      jsc_value_new_function(context, "__calyraReleaseMemory", G_CALLBACK(onReleaseRequested),
                             nullptr, nullptr, G_TYPE_BOOLEAN, 0);
  const Owned ownFunction(function, g_object_unref);
  jsc_context_set_value(context, "__calyraReleaseMemory", function);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}
