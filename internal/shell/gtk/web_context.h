#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "internal/shell/gtk/gobject.h"

namespace calyra::shell::gtk {

// When a web process gives memory back. Every `pollSeconds` it measures its private anonymous
// memory against `limitMiB`: above the `conservative` fraction it drops caches of its own
// (fonts, text widths, style); above `strict` it also drops compiled code and collects its
// JavaScript garbage. Above `kill` it is ended; 0 never ends it.
struct WebMemory {
  unsigned limitMiB = 0;
  double conservative = 0;
  double strict = 0;
  double kill = 0;
  double pollSeconds = 0;
};

// The window's page. The engine on its own collects old garbage only once its heap has grown
// several times over what is live, and keeps the memory it freed; a strict release (which also
// drops all compiled code) is costly, and a conversation of 10,000 messages scrolled from end to
// start reaches 375 MiB. So the strict policy is a guard for what no use of the page needs:
// from 450 MiB. The check runs on the page's main thread and reads /proc/self/smaps whole,
// 20-40 ms once the page holds a long conversation: checked as seldom as the engine's own
// default, every 30 s, it costs a frame now and then instead of one every 5 s.
inline constexpr WebMemory kWindowMemory{
    .limitMiB = 900, .conservative = 0.45, .strict = 0.5, .kill = 0, .pollSeconds = 30};

// The engine's options for the web processes to come, set in this process's environment, which
// they inherit; a value the user set is kept. Call before any other thread starts: the
// environment is not safe to change while another thread may read it.
//
// The collector runs full collections only: a generational one collects the old generation
// only now and then, and the page's streamed state (pieces, drawn blocks, the rows' props) lives
// just long enough to be promoted. Over 40 turns in one conversation its heap grew from 18 to
// 139 MiB, most of it garbage, where full collections keep it at 17-24 MiB live, 40 at most.
void setWebProcessOptions();

// The folder of the web-process extension that lets the page ask the engine to give memory back
// (web_extension/memory_release.cpp), found beside this program: web-extensions/ in the build,
// the library folder once installed. Empty when neither holds it; the page then goes without.
std::string webExtensionsDirectory();

// The web context of the window's one page, made before its web process starts: the memory
// settings and the extensions' folder (none if empty) apply only to processes started after them.
GObjectPtr<WebKitWebContext> makeWebContext(const WebMemory& memory,
                                            const std::string& extensionsDirectory = {});

}  // namespace calyra::shell::gtk
