#include "internal/http/url.h"

#include "internal/http/curl_handles.h"
#include "internal/http/global.h"

namespace calyra::http {
namespace {

// The part as text, or empty when the URL has none.
std::string part(CURLU* url, CURLUPart which) {
  CurlText text;
  if (curl_url_get(url, which, text.out(), 0) != CURLUE_OK || !text) return {};
  return text.get();
}

}  // namespace

Result<UrlParts> splitUrl(std::string_view url) {
  globalInit();
  // A NUL would end the text libcurl sees early.
  if (url.find('\0') != std::string_view::npos) return fail("the address holds a NUL byte");
  CurlUrl parsed(curl_url());
  if (!parsed) return fail("out of memory");
  const std::string text(url);
  // Any scheme is taken apart, so the caller can name a wrong one instead of a parse failure.
  if (CURLUcode rc =
          curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK)
    return fail(lowerFirst(curl_url_strerror(rc)));
  UrlParts parts;
  parts.scheme = part(parsed.get(), CURLUPART_SCHEME);
  parts.user = part(parsed.get(), CURLUPART_USER);
  parts.password = part(parsed.get(), CURLUPART_PASSWORD);
  parts.host = part(parsed.get(), CURLUPART_HOST);
  parts.port = part(parsed.get(), CURLUPART_PORT);
  parts.path = part(parsed.get(), CURLUPART_PATH);
  parts.query = part(parsed.get(), CURLUPART_QUERY);
  parts.fragment = part(parsed.get(), CURLUPART_FRAGMENT);
  return parts;
}

}  // namespace calyra::http
