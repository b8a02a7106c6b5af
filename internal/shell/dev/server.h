#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "internal/bridge/table.h"
#include "internal/context/context.h"
#include "internal/errors/error.h"

namespace calyra::shell::dev {

// The development host's HTTP server on 127.0.0.1: the embedded page, and the bridge for it.
//
//   GET  /, /assets/...      the page's files (404 for anything else)
//   GET  /__events           the page's ordered stream (server-sent events): first
//                            {"type":"hello","channel":ID}, then results and events in
//                            order, as JSON arrays of one or more messages each
//   POST /__call             {"channel":ID,"id":N,"name":...,"args":[...]} → 204; the result
//                            comes back on that channel's stream
//   POST /__menu/<event>     emits a File-menu event (menu-new-project, menu-export,
//                            menu-settings, menu-search, menu-shortcuts) → 204
//
// Every request needs the run's token (?token=, the cookie set when the page is first loaded
// with it, or an X-Calyra-Token header), a Host of 127.0.0.1:PORT or localhost:PORT, and no
// Origin other than the server's own; otherwise it is answered 403.
//
// Threads: construct, bind and listen on one thread; stop and the emitter from any thread.
class Server {
 public:
  // `menu` receives a requested File-menu event's name, on a server thread.
  Server(bridge::Table bound, std::function<void(const std::string& event)> menu,
         std::string token);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:`port` (0: any free port); the port bound.
  Result<int> bind(int port);
  // Serves until stop(); fails when serving could not start.
  Status listen();
  // Ends listen(): closes every page's stream and stops taking requests.
  void stop();

  // Sends events to every connected page.
  // The context whose events go to every connected page, with `stop` as its stop token.
  Context context(std::stop_token stop) const;
  // Calls that have not settled yet.
  std::size_t callsRunning() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace calyra::shell::dev
