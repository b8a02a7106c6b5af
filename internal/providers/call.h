#pragma once

// The steps that every client request shares, each failure worded with the client's prefix
// ("claude", "deepseek", "opencode"): build, send, check the status, decode.

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/codec/json.h"
#include "internal/context/context.h"
#include "internal/errors/error.h"
#include "internal/http/client.h"
#include "internal/http/request.h"
#include "internal/http/response.h"

namespace calyra::providers {

// "<prefix>: create request: <cause>" when the request cannot be built.
Result<http::Request> buildRequest(std::string_view prefix, std::string method, std::string url,
                                   std::string body = {});

// How a status other than 200 is reported.
enum class StatusText { WithBody, CodeOnly };

// The most of an error answer's body that an error text quotes.
inline constexpr std::size_t kMaxErrorBody = 65536;

// Sends and checks the status. "<prefix>: request: <cause>" when sending fails; for any
// status but 200, "<prefix>: status <code>: <body>" (or without the body), the body cut after
// kMaxErrorBody bytes. `status`, when given, receives the code of any answer that arrived.
Result<http::Response> sendRequest(std::string_view prefix, const http::Client& client,
                                   const Context& ctx, const http::Request& request,
                                   StatusText text = StatusText::WithBody, int* status = nullptr);

// The most of a non-streamed answer's body that is read and decoded.
inline constexpr std::size_t kMaxAnswerBody = std::size_t{16} << 20;

// The first JSON value of an answer's body; what follows it is not read.
Result<codec::Json> parseFirstValue(std::string_view text);

// Reads the whole body into `body`, up to kMaxAnswerBody bytes. "<prefix>: answer too large"
// past that (the transfer is abandoned and its connection closed), "<prefix>: decode: <cause>"
// when the body cannot be read.
Status readAnswer(std::string_view prefix, http::Response& response, std::string& body);

// Reads the whole body and decodes its first JSON value into `out`;
// "<prefix>: decode: <cause>" when the body cannot be read or is not of that form.
template <class Record>
Status decodeBody(std::string_view prefix, http::Response& response, Record& out) {
  std::string body;
  if (Status st = readAnswer(prefix, response, body); !st) return st;
  Result<codec::Json> json = parseFirstValue(body);
  if (!json) return fail(std::string(prefix) + ": decode", json.error());
  if (Status d = codec::decode(*json, out, ""); !d)
    return fail(std::string(prefix) + ": decode", d.error());
  return {};
}

}  // namespace calyra::providers
