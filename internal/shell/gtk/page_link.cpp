#include "internal/shell/gtk/page_link.h"

#include <string>
#include <utility>

#include "internal/bridge/message.h"
#include "internal/bridge/outbox.h"
#include "internal/codec/json.h"
#include "internal/shell/gtk/gobject.h"
#include "internal/shell/gtk/scheme.h"
#include "internal/shell/gtk/trace.h"

namespace calyra::shell::gtk {

constexpr const char* kHandlerName = "calyra";
// What runs in the page for each batch, `batch` its argument; the second asks for a report.
constexpr const char* kReceive =
    "return window.__calyraReceive ? window.__calyraReceive(batch, false) : null;";
constexpr const char* kReceiveTraced =
    "return window.__calyraReceive ? window.__calyraReceive(batch, true) : null;";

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
    // One call per batch, of one function that never changes, with the batch (a JSON array of
    // the messages, which the page parses with JSON.parse) as its argument. A script written
    // out per batch would be a new program each time, which the engine parses and keeps with
    // its text for a while: the web process held some 15 MiB more over a day of answers.
    std::size_t size = 2;
    for (const auto& m : messages) size += m.size() + 1;
    std::string batch;
    batch.reserve(size);
    batch.push_back('[');
    bool first = true;
    for (const auto& m : messages) {
      if (!first) batch.push_back(',');
      first = false;
      batch.append(m);
    }
    batch.push_back(']');
    // The messages are written as UTF-8 with any ill-formed text replaced; a text argument
    // must be, or the engine refuses it.
    gchar* text = g_utf8_validate_len(batch.data(), batch.size(), nullptr)
                      ? g_strndup(batch.data(), batch.size())
                      : g_utf8_make_valid(batch.data(), static_cast<gssize>(batch.size()));
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "batch", g_variant_new_take_string(text));
    // The batch keeps its room in the outbox until the page has run the call: a page that
    // stops draining holds its senders up instead of growing the queue.
    webkit_web_view_call_async_javascript_function(
        self->view, tracing() ? kReceiveTraced : kReceive, -1, g_variant_dict_end(&arguments),
        nullptr, nullptr, nullptr, delivered, new Pending{self, bridge::Outbox::sizeOf(messages)});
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
    auto value = GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(view), result, &error));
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
