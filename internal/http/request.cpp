/*
 * Checks a request's method and URL before anything is sent, and keeps its headers in a list
 * searched from the front. newRequest has libcurl parse the URL only to validate it: the request
 * keeps the caller's text and starts without headers.
 */
#include "internal/http/request.h"

#include <curl/curl.h>

#include <algorithm>

#include "internal/http/curl_handles.h"
#include "internal/http/global.h"

namespace calyra::http {
namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
bool sameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool isToken(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

}  // namespace

void Headers::set(std::string_view name, std::string_view value) {
  for (auto& [k, v] : entries_) {
    if (sameName(k, name)) {
      // Replacing in place keeps the first spelling and position: "Accept" set again as "accept"
      // stays one entry named "Accept".
      v = value;
      return;
    }
  }
  entries_.emplace_back(name, value);
}

// The pointer leads into entries_, so adding another header may invalidate it; null means the name
// is not set.
const std::string* Headers::find(std::string_view name) const {
  for (const auto& [k, v] : entries_)
    if (sameName(k, name)) return &v;
  return nullptr;
}

Result<Request> newRequest(std::string method, std::string url, std::string body) {
  globalInit();
  if (!isToken(method)) return fail("invalid method " + method);
  CurlUrl parsed(curl_url());
  if (!parsed) return fail("parse " + url + ": out of memory");
  // With flags 0 libcurl refuses a URL without a scheme instead of guessing one.
  if (CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK)
    return fail("parse " + url + ": " + lowerFirst(curl_url_strerror(rc)));
  CurlText scheme;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, scheme.out(), 0) != CURLUE_OK)
    return fail("parse " + url + ": no scheme");
  const std::string s = scheme.get();
  if (s != "http" && s != "https") return fail("parse " + url + ": unsupported scheme " + s);
  return Request{std::move(method), std::move(url), Headers{}, std::move(body)};
}

}  // namespace calyra::http
