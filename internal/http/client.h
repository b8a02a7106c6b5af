#pragma once

#include <chrono>

#include "internal/context/context.h"
#include "internal/errors/error.h"
#include "internal/http/request.h"
#include "internal/http/response.h"

namespace calyra::http {

// Limits a client may add to the default of none. Zero leaves a limit off.
struct ClientOptions {
  // How long connecting may take; when it runs out the error names the host.
  std::chrono::milliseconds connectTimeout{0};
  // How long a whole request may take, answer included.
  std::chrono::milliseconds totalTimeout{0};
};

// Sends requests with libcurl. Default settings: no overall time limit, redirects not
// followed, the environment's proxy settings, a fresh connection per request. Holds no state
// that changes, so any thread may use it, also several at once.
class Client {
 public:
  Client();
  explicit Client(ClientOptions options);

  // Sends the request and waits for the status and headers of the answer. The transfer is
  // bound to `ctx`: once its stop is requested, sending or reading fails within milliseconds,
  // also while the connection is silent. Fails with "<METHOD> <url>: <reason>".
  Result<Response> send(const Context& ctx, const Request& request) const;

 private:
  ClientOptions options_;
};

}  // namespace calyra::http
