/*
 * Delivers a body in two stages: first the bytes onWrite stored in early while no sink was set,
 * then those it passes straight to the sink as read drives the transfer.
 */
#include "internal/http/response.h"

#include "internal/http/transfer.h"

namespace calyra::http {

// These members are defined here because unique_ptr needs the complete Transfer to delete it.
Response::Response(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

int Response::status() const {
  return static_cast<int>(transfer_->status);
}

Status Response::read(const BodySink& sink) {
  Transfer& t = *transfer_;
  if (!t.early.empty()) {
    const std::string early = std::move(t.early);
    t.early.clear();
    Result<Next> next = sink(early);
    if (!next) return std::unexpected(next.error());
    if (*next == Next::Stop) return {};
  }
  t.sink = &sink;
  const Transfer::Step step = t.drive([&t] { return t.sinkError || t.sinkStopped; });
  // The sink belongs to the caller and may be gone after this call, so the pointer must not stay.
  t.sink = nullptr;
  // The sink's outcome is checked before t.result, because onWrite ends the transfer by returning
  // 0, which libcurl reports as a write error.
  if (t.sinkError) return std::unexpected(*t.sinkError);
  if (t.sinkStopped) return {};
  switch (step) {
    case Transfer::Step::Cancelled:
      return fail("read body: request cancelled");
    case Transfer::Step::Failed:
      return fail("read body: " + t.reason());
    case Transfer::Step::Done:
      break;
  }
  if (t.result != CURLE_OK) return fail("read body: " + t.reason());
  return {};
}

Status Response::readAll(std::string& out) {
  return read([&out](std::string_view bytes) -> Result<Next> {
    out.append(bytes);
    return Next::More;
  });
}

}  // namespace calyra::http
