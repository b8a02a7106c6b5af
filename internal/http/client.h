#pragma once

#include "internal/context/context.h"
#include "internal/errors/error.h"
#include "internal/http/request.h"
#include "internal/http/response.h"

namespace calyra::http {

// Sends requests with libcurl. Default settings: no overall time limit, redirects not
// followed, the environment's proxy settings, a fresh connection per request. Holds no state,
// so any thread may use it, also several at once.
class Client {
 public:
  Client();

  // Sends the request and waits for the status and headers of the answer. The transfer is
  // bound to `ctx`: once its stop is requested, sending or reading fails within milliseconds,
  // also while the connection is silent. Fails with "<METHOD> <url>: <reason>".
  Result<Response> send(const Context& ctx, const Request& request) const;
};

}  // namespace calyra::http
