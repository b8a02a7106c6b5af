/*
 * Carries one client request from its construction to a checked, fully read answer, wording each
 * failure with the caller's prefix. A request from buildRequest goes to sendRequest, which hands
 * back a response only for status 200, its body still unread; readAnswer then collects that body
 * and parseFirstValue turns the text into JSON. No state is kept between calls: the steps are
 * linked only by the request, response and body string that the caller passes along.
 */
#include "internal/providers/call.h"

#include <string>

namespace calyra::providers {

Result<http::Request> buildRequest(std::string_view prefix, std::string method, std::string url,
                                   std::string body) {
  Result<http::Request> request =
      http::newRequest(std::move(method), std::move(url), std::move(body));
  if (!request) return fail(std::string(prefix) + ": create request", request.error());
  return request;
}

Result<http::Response> sendRequest(std::string_view prefix, const http::Client& client,
                                   const Context& ctx, const http::Request& request,
                                   StatusText text, int* status) {
  Result<http::Response> response = client.send(ctx, request);
  if (!response) return fail(std::string(prefix) + ": request", response.error());
  // Stored before the 200 check, so a caller learns the code of a refusal too; a failed send
  // leaves it untouched.
  if (status) *status = response->status();
  if (response->status() == 200) return response;
  std::string message = std::string(prefix) + ": status " + std::to_string(response->status());
  if (text == StatusText::WithBody) {
    // Only the body's first kMaxErrorBody bytes: a service's refusal fits many times over,
    // and an endless or huge body must not become an error text of its size.
    std::string body;
    (void)response->read([&body](std::string_view bytes) -> Result<http::Next> {
      // At 65000 bytes held, a 1000-byte piece adds 536 and the read stops; body never passes the
      // limit, so the subtraction cannot wrap.
      body.append(bytes.substr(0, kMaxErrorBody - body.size()));
      return body.size() < kMaxErrorBody ? http::Next::More : http::Next::Stop;
    });  // a failed read still reports what arrived
    message += ": " + body;
  }
  return fail(std::move(message));
}

Status readAnswer(std::string_view prefix, http::Response& response, std::string& body) {
  bool tooLarge = false;
  Status st = response.read([&](std::string_view bytes) -> Result<http::Next> {
    if (bytes.size() > kMaxAnswerBody - body.size()) {
      tooLarge = true;
      return fail("answer too large");  // stops the transfer
    }
    body.append(bytes);
    return http::Next::More;
  });
  // Tested before st, since the callback's own failure would otherwise be reported as a decode
  // error.
  if (tooLarge) {
    body.clear();
    body.shrink_to_fit();
    return fail(std::string(prefix) + ": answer too large");
  }
  if (!st) return fail(std::string(prefix) + ": decode", st.error());
  return {};
}

Result<codec::Json> parseFirstValue(std::string_view text) {
  return codec::parse(text, {.maxBytes = kMaxAnswerBody, .firstValueOnly = true});
}

}  // namespace calyra::providers
