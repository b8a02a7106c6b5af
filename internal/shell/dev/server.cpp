#include "internal/shell/dev/server.h"

#include <httplib.h>

#include <chrono>
#include <deque>
#include <set>
#include <string_view>

#include "internal/bridge/dispatcher.h"
#include "internal/bridge/message.h"
#include "internal/shell/dev/channels.h"
#include "internal/shell/dev/token.h"
#include "internal/shell/page/files.h"

namespace calyra::shell::dev {
namespace {

using namespace std::chrono_literals;

// How often an idle stream sends a comment, so a page that went away is noticed.
constexpr auto kKeepAlive = 15s;
constexpr std::size_t kBatchBytes = 64 * 1024;
const std::set<std::string, std::less<>> kMenuEvents = {
    "menu-new-project", "menu-export", "menu-settings", "menu-search", "menu-shortcuts"};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && codec::keysMatch(a, b);
}

// The value of cookie `name` in a Cookie header, or "".
std::string_view cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const auto end = header.find(';');
    std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (pair.starts_with(' ')) pair.remove_prefix(1);
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
      return pair.substr(name.size() + 1);
  }
  return {};
}

void refuse(httplib::Response& res, int status, std::string_view why) {
  res.status = status;
  res.set_content(std::string(why) + "\n", "text/plain; charset=utf-8");
}

// Messages as server-sent events whose data are JSON arrays of messages in order, each array
// about kBatchBytes at most (a larger message travels alone): a browser dispatches every event
// it has received in one task, so a few large events cost it far less than thousands of small
// ones, and none is so large that parsing it blocks the page.
std::string batched(const std::deque<std::string>& messages) {
  std::string out;
  std::size_t open = std::string::npos;  // where the current event's array began
  for (const auto& m : messages) {
    if (open != std::string::npos && out.size() - open + m.size() > kBatchBytes) {
      out.append("]\n\n");
      open = std::string::npos;
    }
    if (open == std::string::npos) {
      out.append("data: [");
      open = out.size();
    } else {
      out.push_back(',');
    }
    out.append(m);
  }
  if (open != std::string::npos) out.append("]\n\n");
  return out;
}

}  // namespace

struct Server::Impl {
  httplib::Server http;
  bridge::Dispatcher dispatcher;
  std::function<void(const std::string&)> menu;
  std::string token;
  int port = 0;
  // Shared with the emitter, which start-up keeps in the application context.
  std::shared_ptr<Channels> channels = std::make_shared<Channels>();

  Impl(bridge::Table bound, std::function<void(const std::string&)> onMenu, std::string t)
      : dispatcher(std::move(bound)), menu(std::move(onMenu)), token(std::move(t)) {}

  // The cookie is per port: browsers share cookies between the ports of one host.
  std::string cookieName() const { return "calyra_token_" + std::to_string(port); }

  bool hostIsOurs(std::string_view host) const {
    const std::string suffix = ":" + std::to_string(port);
    if (!host.ends_with(suffix)) return false;
    host.remove_suffix(suffix.size());
    return host == "127.0.0.1" || equalsIgnoringCase(host, "localhost");
  }

  // Whether the request may be served at all: right host, own origin (or none), the token.
  bool authorised(const httplib::Request& req) const {
    if (!hostIsOurs(req.get_header_value("Host"))) return false;
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (!origin.starts_with("http://") || !hostIsOurs(std::string_view(origin).substr(7)))
        return false;
    }
    if (req.has_param("token") && sameToken(req.get_param_value("token"), token)) return true;
    if (req.has_header("X-Calyra-Token") &&
        sameToken(req.get_header_value("X-Calyra-Token"), token))
      return true;
    return sameToken(cookieValue(req.get_header_value("Cookie"), cookieName()), token);
  }

  void servePage(const httplib::Request& req, httplib::Response& res) {
    const page::File* file = page::find(req.path);
    if (!file) return refuse(res, 404, "not found");
    // The first load carries the token in its address; the cookie carries it from then on.
    if (req.has_param("token"))
      res.set_header("Set-Cookie",
                     cookieName() + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    // Sent as stored, from the embedded bytes: a body given whole would be compressed for the
    // browser on every request (brotli at its slowest setting), which takes seconds for the
    // page's scripts, and there is nothing to gain from compression on the loopback.
    res.set_content_provider(
        file->bytes.size(), std::string(file->mime),
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(reinterpret_cast<const char*>(file->bytes.data()) + offset, length);
        });
  }

  void serveEvents(httplib::Response& res) {
    auto channel = channels->open();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, channel, hello = true](std::size_t, httplib::DataSink& sink) mutable {
          std::string chunk;
          std::size_t taken = 0;
          if (hello) {
            hello = false;
            chunk = "retry: 1000\n\ndata: " +
                    codec::dump({{"type", "hello"}, {"channel", channel->id}}) + "\n\n";
          } else {
            auto messages = channel->outbox.wait(kKeepAlive);
            if (messages.empty() && channel->outbox.closed()) {
              sink.done();
              return true;
            }
            taken = bridge::Outbox::sizeOf(messages);
            chunk = batched(messages);
            if (chunk.empty()) chunk = ": keep-alive\n\n";
          }
          // A failed write means the page has gone: close its channel.
          const bool ok = sink.write(chunk.data(), chunk.size());
          channel->outbox.written(taken);
          return ok;
        },
        [this, channel](bool) { channels->close(channel); });
  }

  void serveCall(const httplib::Request& req, httplib::Response& res) {
    auto body = codec::parse(req.body, bridge::kCallLimits);
    if (!body || !body->is_object()) return refuse(res, 400, "a call must be a JSON object");
    auto on = body->find("channel");
    auto channel =
        on != body->end() && on->is_string() ? channels->find(on->get<std::string>()) : nullptr;
    if (!channel) return refuse(res, 410, "no such channel");
    auto call = bridge::readCall(*body);
    if (!call) return refuse(res, 400, call.error().text());
    dispatcher.dispatch(std::move(*call), [channel](std::string message) {
      channel->outbox.push(std::move(message));
    });
    res.status = 204;  // the result follows on the stream
  }

  void serveMenu(const httplib::Request& req, httplib::Response& res) {
    const std::string event = req.matches[1];
    if (!kMenuEvents.contains(event)) return refuse(res, 404, "no such menu event");
    menu(event);
    res.status = 204;
  }
};

Server::Server(bridge::Table bound, std::function<void(const std::string&)> menu, std::string token)
    : impl_(std::make_unique<Impl>(std::move(bound), std::move(menu), std::move(token))) {
  auto& http = impl_->http;
  Impl* self = impl_.get();
  // Each connected page holds one thread for its stream; calls return at once.
  http.new_task_queue = [] { return new httplib::ThreadPool(32); };
  http.set_keep_alive_timeout(2);
  // A longer call is refused (413) before its body is read whole.
  http.set_payload_max_length(bridge::kCallLimits.maxBytes);
  http.set_pre_routing_handler([self](const httplib::Request& req, httplib::Response& res) {
    if (self->authorised(req)) return httplib::Server::HandlerResponse::Unhandled;
    refuse(res, 403, "forbidden");
    return httplib::Server::HandlerResponse::Handled;
  });
  http.Get("/__events",
           [self](const httplib::Request&, httplib::Response& res) { self->serveEvents(res); });
  http.Post("/__call", [self](const httplib::Request& req, httplib::Response& res) {
    self->serveCall(req, res);
  });
  http.Post(R"(/__menu/(.+))", [self](const httplib::Request& req, httplib::Response& res) {
    self->serveMenu(req, res);
  });
  http.Get(R"(/.*)", [self](const httplib::Request& req, httplib::Response& res) {
    self->servePage(req, res);
  });
}

Server::~Server() = default;

Result<int> Server::bind(int port) {
  auto& http = impl_->http;
  const int bound = port == 0 ? http.bind_to_any_port("127.0.0.1")
                              : (http.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return fail("cannot listen on 127.0.0.1:" + std::to_string(port));
  impl_->port = bound;
  return bound;
}

Status Server::listen() {
  if (!impl_->http.listen_after_bind()) return fail("serving stopped with an error");
  return {};
}

void Server::stop() {
  impl_->channels->closeAll();
  impl_->http.stop();
}

Context Server::context(std::stop_token stop) const {
  return Context(
      std::move(stop),
      [channels = impl_->channels](const std::string& name, codec::Json items) {
        channels->broadcast(bridge::eventMessage(name, items));
      },
      // A streamed piece is written straight into its message, with no JSON array between.
      [channels = impl_->channels](const std::string& name, std::string_view text) {
        channels->broadcast(bridge::eventMessage(name, text));
      });
}

std::size_t Server::callsRunning() const {
  return impl_->dispatcher.inFlight();
}

}  // namespace calyra::shell::dev
