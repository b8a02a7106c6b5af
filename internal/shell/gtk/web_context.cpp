#include "internal/shell/gtk/web_context.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace calyra::shell::gtk {

void setWebProcessOptions() {
  g_setenv("JSC_useGenerationalGC", "false", FALSE);
}

std::string webExtensionsDirectory() {
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const auto dir = program.parent_path();
  for (const auto& candidate : {dir / "web-extensions", dir / CALYRA_WEB_EXTENSIONS_FROM_BIN}) {
    if (std::filesystem::exists(candidate / "libcalyra-web-extension.so", ec))
      return candidate.lexically_normal().string();
  }
  return {};
}

GObjectPtr<WebKitWebContext> makeWebContext(const WebMemory& memory,
                                            const std::string& extensionsDirectory) {
  const std::unique_ptr<WebKitMemoryPressureSettings,
                        decltype(&webkit_memory_pressure_settings_free)>
      settings(webkit_memory_pressure_settings_new(), webkit_memory_pressure_settings_free);
  auto* raw = settings.get();
  webkit_memory_pressure_settings_set_memory_limit(raw, memory.limitMiB);
  // Each threshold is checked against the others as it is set (conservative below strict):
  // the one that moves away from the other goes first.
  if (memory.strict > webkit_memory_pressure_settings_get_conservative_threshold(raw)) {
    webkit_memory_pressure_settings_set_strict_threshold(raw, memory.strict);
    webkit_memory_pressure_settings_set_conservative_threshold(raw, memory.conservative);
  } else {
    webkit_memory_pressure_settings_set_conservative_threshold(raw, memory.conservative);
    webkit_memory_pressure_settings_set_strict_threshold(raw, memory.strict);
  }
  webkit_memory_pressure_settings_set_kill_threshold(raw, memory.kill);
  webkit_memory_pressure_settings_set_poll_interval(raw, memory.pollSeconds);
  auto context = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", raw, nullptr)));
  // One local page and no browsing: the caches a browser keeps for pages it may revisit only
  // hold memory here.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (!extensionsDirectory.empty())
    webkit_web_context_set_web_extensions_directory(context.get(), extensionsDirectory.c_str());
  return context;
}

}  // namespace calyra::shell::gtk
