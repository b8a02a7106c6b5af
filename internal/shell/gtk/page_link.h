#pragma once

#include <cstddef>
#include <memory>

#include <webkit2/webkit2.h>

#include "internal/bridge/dispatcher.h"
#include "internal/context/context.h"

namespace calyra::shell::gtk {

// Carries the bridge between the page in the web view and the bound operations: calls arrive
// through the script message handler "calyra" and run on workers; their results and the
// backend's events go through one outbox that an idle source drains on the main thread, in
// order, into window.__calyraReceive.
//
// Threads: construct, use and destroy on the main thread. The emitter and the workers' results
// may come from any thread, also after the link is gone (they are then dropped).
class PageLink {
 public:
  PageLink(WebKitWebView* view, WebKitUserContentManager* content, bridge::Table table);
  ~PageLink();
  PageLink(const PageLink&) = delete;
  PageLink& operator=(const PageLink&) = delete;

  // Stops delivery to the page and takes no more calls; before the view goes. Idempotent.
  void detach();

  // The context whose events go to the page, with `stop` as its stop token.
  Context context(std::stop_token stop) const;
  // Calls from the page that have not settled yet.
  std::size_t callsRunning() const { return dispatcher_.inFlight(); }

 private:
  struct Delivery;
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer self);

  std::shared_ptr<Delivery> delivery_;
  bridge::Dispatcher dispatcher_;
  WebKitUserContentManager* content_;
  gulong handlerId_ = 0;
};

}  // namespace calyra::shell::gtk
