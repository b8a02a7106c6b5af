#pragma once

#include <string_view>

#include <webkit2/webkit2.h>

namespace calyra::shell::gtk {

// The page's origin: the embedded files are served at calyra://app/.
inline constexpr std::string_view kScheme = "calyra";
inline constexpr std::string_view kPageUri = "calyra://app/";

// True for addresses inside the page's origin, including blob: addresses the page made.
bool isPageUri(std::string_view uri);

// Serves the embedded page under kScheme in `context`, as a secure, CORS-enabled scheme.
// Main thread, before any web view of the context loads.
void registerPageScheme(WebKitWebContext* context);

}  // namespace calyra::shell::gtk
