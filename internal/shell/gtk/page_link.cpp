#include "internal/shell/gtk/page_link.h"

#include <string>
#include <utility>

#include "internal/bridge/message.h"
#include "internal/bridge/outbox.h"
#include "internal/codec/write.h"
#include "internal/shell/gtk/gobject.h"
#include "internal/shell/gtk/scheme.h"
#include "internal/shell/gtk/trace.h"

namespace calyra::shell::gtk {

constexpr const char* kHandlerName = "calyra";

// What the idle source and the workers share; it lives as long as any of them holds it.
struct PageLink::Delivery {
  // Made after the Delivery, so that its wake can refer back to it.
  std::unique_ptr<bridge::Outbox> outbox;
  WebKitWebView* view = nullptr;  // main thread only; null once the link is gone

  static std::shared_ptr<Delivery> create(WebKitWebView* view) {
    auto delivery = std::make_shared<Delivery>();
    delivery->view = view;
    delivery->outbox = std::make_unique<bridge::Outbox>(
        [weak = std::weak_ptr<Delivery>(delivery)] { wake(weak); });
    return delivery;
  }

  // Senders wait for room, except on the main thread: it gives the room back, so it queues at
  // once rather than wait for itself.
  void send(std::string message) {
    if (g_main_context_is_owner(g_main_context_default()))
      outbox->offer(std::move(message));
    else
      outbox->push(std::move(message));
  }

  static void wake(const std::weak_ptr<Delivery>& weak) {
    auto self = weak.lock();
    if (!self) return;
    // g_idle_add always defers, even on the main thread, so nothing overtakes queued
    // messages (g_main_context_invoke would run at once when called there).
    g_idle_add_full(G_PRIORITY_DEFAULT, drain, new std::shared_ptr<Delivery>(std::move(self)),
                    [](gpointer p) { delete static_cast<std::shared_ptr<Delivery>*>(p); });
  }

  static gboolean drain(gpointer data) {
    auto& self = *static_cast<std::shared_ptr<Delivery>*>(data);
    auto messages = self->outbox->take();
    if (messages.empty()) return G_SOURCE_REMOVE;
    if (!self->view) {
      self->outbox->written(bridge::Outbox::sizeOf(messages));
      return G_SOURCE_REMOVE;
    }
    // One script per batch: a JSON array of the messages, handed over as a string literal so
    // the page parses it with JSON.parse (a JS object literal would treat "__proto__" keys
    // differently). The literal is written in one pass over the messages, with no array
    // built first.
    std::size_t size = 0;
    for (const auto& m : messages) size += m.size() + 1;
    std::string script;
    // Quotes and backslashes in the messages each take two characters in the literal.
    script.reserve(size + size / 4 + 96);
    script.append("window.__calyraReceive ? window.__calyraReceive(\"[");
    bool first = true;
    for (const auto& m : messages) {
      if (!first) script.push_back(',');
      first = false;
      codec::appendScriptContent(script, m);
    }
    script.append(tracing() ? "]\", true) : null" : "]\", false) : null");
    // The batch keeps its room in the outbox until the page has run the script: a page that
    // stops draining holds its senders up instead of growing the queue.
    webkit_web_view_evaluate_javascript(
        self->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        delivered, new Pending{self, bridge::Outbox::sizeOf(messages)});
    return G_SOURCE_REMOVE;
  }

  // A batch on its way to the page, with the room it holds.
  struct Pending {
    std::shared_ptr<Delivery> delivery;
    std::size_t bytes;
  };

  static void delivered(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    pending->delivery->outbox->written(pending->bytes);
    if (tracing()) traced(view, result);
  }

  // Reports what the page did with a batch (test hook).
  static void traced(GObject* view, GAsyncResult* result) {
    GError* error = nullptr;
    auto value = GObjectPtr<JSCValue>::adopt(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
    if (!value) {
      trace(takeError(error, "delivery failed").text());
      return;
    }
    if (!jsc_value_is_string(value.get())) {
      trace("page not ready: messages dropped");
      return;
    }
    OwnedText text(jsc_value_to_string(value.get()));
    auto delivered = codec::parse(text.c_str());
    if (!delivered || !delivered->is_array()) return;
    for (const auto& entry : *delivered)
      trace("event " + entry[0].get<std::string>() + " delivered to " +
            std::to_string(entry[1].get<int>()) + " listener(s)");
  }
};

PageLink::PageLink(WebKitWebView* view, WebKitUserContentManager* content, bridge::Table table)
    : delivery_(Delivery::create(view)), dispatcher_(std::move(table)), content_(content) {
  handlerId_ = g_signal_connect(content, "script-message-received::calyra",
                                G_CALLBACK(onScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(content, kHandlerName);
}

PageLink::~PageLink() {
  detach();
}

void PageLink::detach() {
  if (!handlerId_) return;
  webkit_user_content_manager_unregister_script_message_handler(content_, kHandlerName);
  g_signal_handler_disconnect(content_, std::exchange(handlerId_, 0));
  delivery_->view = nullptr;
  delivery_->outbox->close();
}

Context PageLink::context(std::stop_token stop) const {
  return Context(
      std::move(stop),
      [delivery = delivery_](const std::string& name, codec::Json items) {
        delivery->send(bridge::eventMessage(name, items));
      },
      // A streamed piece is written straight into its message, with no JSON array between.
      [delivery = delivery_](const std::string& name, std::string_view text) {
        delivery->send(bridge::eventMessage(name, text));
      });
}

void PageLink::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                               gpointer data) {
  auto* self = static_cast<PageLink*>(data);
  // Only the embedded page may call; the view never shows anything else, but a message
  // that comes while it does is ignored.
  const char* uri = webkit_web_view_get_uri(self->delivery_->view);
  if (!uri || !isPageUri(uri)) {
    trace(std::string("message from ") + (uri ? uri : "nowhere") + " ignored");
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  OwnedText text(jsc_value_to_string(value));
  auto call = bridge::parseCall(text.c_str());
  if (!call) {
    trace(call.error().text());
    return;
  }
  self->dispatcher_.dispatch(std::move(*call), [delivery = self->delivery_](std::string message) {
    delivery->send(std::move(message));
  });
}

}  // namespace calyra::shell::gtk
