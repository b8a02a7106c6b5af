#pragma once

// The parts of a user-defined provider that the user types: its protocol and its base URL,
// checked before any request goes out.

#include <optional>
#include <string>
#include <string_view>

#include "internal/errors/error.h"

namespace calyra::providers {

// The protocol a user-defined provider speaks.
enum class CustomKind {
  ChatCompletions,  // "chat-completions": POST <base>/chat/completions, GET <base>/models
  ClaudeMessages,   // "claude-messages": POST <base>/messages, GET <base>/models
};

// The kind named by its identifier, or nullopt for any other text.
std::optional<CustomKind> customKindFrom(std::string_view name);

// Whether `host` (as a URL writes it, IPv6 in brackets) is this machine or an address of a
// private network: "localhost", 127.0.0.0/8, ::1, 10/8, 172.16/12, 192.168/16, the link-local
// ranges and IPv6 unique-local addresses. Names other than localhost count as public, whatever
// they resolve to.
bool isLocalOrPrivateHost(std::string_view host);

// The base URL as requests use it: surrounding blanks and trailing slashes removed. Refused
// with a sentence the page can show when it is not an absolute http(s) URL with a host, or has
// a user name or password, a query or a fragment; and when it is plain http to a host that is
// not local or private and `allowPlainHttp` is false, since the key would travel unencrypted.
Result<std::string> checkBaseURL(std::string_view url, bool allowPlainHttp);

}  // namespace calyra::providers
