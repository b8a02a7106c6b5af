#pragma once

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

namespace calyra::shell::gtk {

// Draws the window's own parts (menu bar, About panel, file chooser) dark or light:
// "dark" prefers the theme's dark variant, anything else its light one. Main thread.
void applyMode(const std::string& mode);

// Follows the page's light or dark mode: a script in a world of its own, out of the page's
// reach, watches the mode the page puts on its root element and reports each change, which is
// applied (applyMode) and handed to `changed`. Only the embedded page's reports count.
// Main thread, before the view loads; `content` and `view` outlive the reports.
void followPageMode(WebKitUserContentManager* content, WebKitWebView* view,
                    std::function<void(const std::string&)> changed);

}  // namespace calyra::shell::gtk
