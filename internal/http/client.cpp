#include "internal/http/client.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "internal/http/curl_handles.h"
#include "internal/http/global.h"
#include "internal/http/transfer.h"
#include "internal/http/url.h"

namespace calyra::http {
namespace {

// A header value may not carry line breaks or NUL: they would smuggle in further headers.
bool validHeaderValue(std::string_view v) {
  return v.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool validHeaderName(std::string_view n) {
  if (n.empty()) return false;
  for (char c : n)
    if (c <= ' ' || c == ':' || c == 127) return false;
  return true;
}

// "host:port" of an absolute URL as written in it (the port only when it names one).
std::string hostOf(const std::string& url) {
  Result<UrlParts> parts = splitUrl(url);
  if (!parts) return url;
  return parts->port.empty() ? parts->host : parts->host + ":" + parts->port;
}

std::string durationText(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

// Whether the transfer got as far as an open connection (so a timeout came later).
bool connected(CURL* easy) {
  curl_off_t connectTime = 0;
  return curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK &&
         connectTime > 0;
}

}  // namespace

Client::Client() {
  globalInit();
}

Client::Client(ClientOptions options) : options_(options) {
  globalInit();
}

Result<Response> Client::send(const Context& ctx, const Request& request) const {
  const std::string what = request.method + " " + request.url;
  auto t = std::make_unique<Transfer>();
  t->easy.reset(curl_easy_init());
  t->multi.reset(curl_multi_init());
  if (!t->easy || !t->multi) return fail(what + ": out of memory");
  CURL* easy = t->easy.get();

  // Header values (the API key among them) never appear in an error text.
  for (const auto& [name, value] : request.headers.all()) {
    if (!validHeaderName(name)) return fail(what + ": invalid header field name \"" + name + "\"");
    if (!validHeaderValue(value))
      return fail(what + ": invalid header field value for \"" + name + "\"");
    // "Name;" is libcurl's way to send a header with an empty value.
    if (!t->headers.append(value.empty() ? name + ";" : name + ": " + value))
      return fail(what + ": out of memory");
  }
  // Only what the caller set: libcurl's own "Accept: */*", its 100-continue round trip and its
  // form content type are left out.
  if (!request.headers.find("Accept")) t->headers.append("Accept:");
  if (!request.headers.find("Expect")) t->headers.append("Expect:");
  if (!request.headers.find("Content-Type")) t->headers.append("Content-Type:");

  t->body = request.body;
  t->stop = ctx.stop();
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "calyra/0.1.1");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers.get());
  if (options_.connectTimeout.count() > 0)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.connectTimeout.count()));
  if (options_.totalTimeout.count() > 0)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeout.count()));
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    if (request.method == "POST")
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
    else
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST" || !t->body.empty()) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->body.data());
    }
  }

  if (curl_multi_add_handle(t->multi.get(), easy) != CURLM_OK)
    return fail(what + ": out of memory");
  t->attached = true;
  t->wake.emplace(t->stop, Transfer::Waker{t->multi.get()});

  Transfer* raw = t.get();
  switch (t->drive([raw] { return raw->headersDone; })) {
    case Transfer::Step::Cancelled:
      return fail(what + ": request cancelled");
    case Transfer::Step::Failed:
      return fail(what + ": " + t->reason());
    case Transfer::Step::Done:
      break;
  }
  if (!t->headersDone) {
    if (t->result == CURLE_OK) return fail(what + ": no answer");
    if (t->result == CURLE_OPERATION_TIMEDOUT && options_.connectTimeout.count() > 0 &&
        !connected(easy))
      return fail(what + ": could not connect to " + hostOf(request.url) + " within " +
                  durationText(options_.connectTimeout));
    return fail(what + ": " + t->reason());
  }
  return Response(std::move(t));
}

}  // namespace calyra::http
