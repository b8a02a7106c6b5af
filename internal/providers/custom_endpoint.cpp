/*
 * Decides whether a base URL typed by the user may be used, and maps protocol names to CustomKind.
 * checkBaseURL trims the text, has splitUrl take it apart and stops at the first rule broken;
 * plain http needs either the caller's consent or a host that isLocalOrPrivateHost accepts. Hosts
 * are judged by their spelling alone, with no name lookup. The result is the user's own text
 * rather than one rebuilt from the parts.
 */
#include "internal/providers/custom_endpoint.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "internal/http/url.h"

namespace calyra::providers {
namespace {

// ASCII only and independent of the locale; other bytes pass through unchanged.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Takes the bytes in written order and accepts loopback, the private ranges and link local. The
// mask keeps the second byte's upper four bits: 31 gives 16, so 172.31.x.x is private, while 32
// stays 32 and 172.32.x.x is not.
bool privateV4(const std::array<std::uint8_t, 4>& a) {
  return a[0] == 127 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) ||
         (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254);
}

// The result is a view into the caller's text, which must outlive it; text of blanks alone becomes
// empty.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// The match is exact, case included.
std::optional<CustomKind> customKindFrom(std::string_view name) {
  if (name == "chat-completions") return CustomKind::ChatCompletions;
  if (name == "claude-messages") return CustomKind::ClaudeMessages;
  return std::nullopt;
}

bool isLocalOrPrivateHost(std::string_view host) {
  std::string name = lower(host);
  // The leading dot matters: "app.localhost" matches, "notlocalhost" does not.
  if (name == "localhost" || name.ends_with(".localhost")) return true;

  std::array<std::uint8_t, 4> v4{};
  // inet_pton takes only four decimal numbers, so a short form such as "127.1" fails here and
  // below and counts as public.
  if (::inet_pton(AF_INET, name.c_str(), v4.data()) == 1) return privateV4(v4);

  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  // inet_pton does not take a zone, so "fe80::1%eth0" is cut to "fe80::1". The brackets go first,
  // since this cut would remove the closing one.
  if (auto zone = name.find('%'); zone != std::string::npos) name.erase(zone);
  std::array<std::uint8_t, 16> v6{};
  if (::inet_pton(AF_INET6, name.c_str(), v6.data()) != 1) return false;
  static constexpr std::array<std::uint8_t, 16> kLoopback = {0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 0, 1};
  if (v6 == kLoopback) return true;
  if ((v6[0] & 0xfe) == 0xfc) return true;                   // fc00::/7, unique local
  if (v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80) return true;  // fe80::/10, link local
  // An IPv4 address written in IPv6 form (::ffff:a.b.c.d) is judged as that address.
  static constexpr std::array<std::uint8_t, 12> kMapped = {0, 0, 0, 0, 0,    0,
                                                           0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(v6.data(), kMapped.data(), kMapped.size()) == 0)
    return privateV4({v6[12], v6[13], v6[14], v6[15]});
  return false;
}

Result<std::string> checkBaseURL(std::string_view url, bool allowPlainHttp) {
  std::string_view text = trim(url);
  if (text.empty()) return fail("the base URL is empty");
  Result<http::UrlParts> parts = http::splitUrl(text);
  if (!parts) return fail("the base URL is not a valid address", parts.error());
  if (parts->scheme != "http" && parts->scheme != "https")
    return fail("the base URL must start with http:// or https://");
  if (parts->host.empty()) return fail("the base URL has no host");
  if (!parts->user.empty() || !parts->password.empty())
    return fail(
        "the base URL must not hold a user name or password; put the key in the API key field");
  // libcurl drops an empty query or fragment ("x?" or "x#"), so look at the text as well.
  if (!parts->fragment.empty() || text.find('#') != std::string_view::npos)
    return fail("the base URL must not hold a fragment (#...)");
  if (!parts->query.empty() || text.find('?') != std::string_view::npos)
    return fail("the base URL must not hold a query (?...)");
  // Comes last, so the caller is asked to confirm only an address that passes the other rules.
  if (parts->scheme == "http" && !allowPlainHttp && !isLocalOrPrivateHost(parts->host))
    return fail("plain http:// to " + parts->host +
                " would send the key and the conversation unencrypted; confirm to allow it");
  while (text.ends_with('/')) text.remove_suffix(1);
  // With its trailing slashes gone, the base takes an appended "/models" without doubling the
  // slash.
  return std::string(text);
}

}  // namespace calyra::providers
