#pragma once

#include <memory>
#include <string>

#include "internal/errors/error.h"
#include "internal/http/sink.h"

namespace calyra::http {

struct Transfer;

// An answer whose status and headers have arrived; its body is read on demand, by the thread
// that sent the request. Move-only; dropping it closes the body (the transfer is aborted if it
// is still running).
class Response {
 public:
  explicit Response(std::unique_ptr<Transfer> transfer);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  int status() const;

  // Passes the body's bytes to `sink` as they arrive until the body ends or the sink stops.
  // The sink's error is returned unchanged; a failed transfer gives "read body: <reason>".
  Status read(const BodySink& sink);
  // Appends the whole body to `out`; on failure `out` holds what was read before it.
  Status readAll(std::string& out);

 private:
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace calyra::http
