#pragma once

// The model servers the user added beside the built-in providers, kept in
// "~/.calyra/providers.json". Their keys live in the Secret Service under their identifier,
// never in the file.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "internal/codec/json.h"
#include "internal/errors/error.h"

namespace calyra::settings {

// Every user-defined provider's identifier starts with this, and no built-in one does, so a
// key entry of one can never be taken for the other's.
inline constexpr std::string_view kCustomIdPrefix = "custom:";

inline bool isCustomProviderId(std::string_view id) {
  return id.starts_with(kCustomIdPrefix);
}

struct CustomProvider {
  std::string ID;               // kCustomIdPrefix followed by 16 hexadecimal digits
  std::string Label;            // shown to the user; unique among all providers
  std::string Kind;             // "chat-completions" or "claude-messages"
  std::string BaseURL;          // as checked when it was saved
  bool AllowPlainHttp = false;  // the user confirmed plain http:// to a public host

  friend bool operator==(const CustomProvider&, const CustomProvider&) = default;
};

constexpr auto jsonFields(const CustomProvider*) {
  return std::make_tuple(codec::field("id", &CustomProvider::ID),
                         codec::field("label", &CustomProvider::Label),
                         codec::field("kind", &CustomProvider::Kind),
                         codec::field("base_url", &CustomProvider::BaseURL),
                         codec::field("allow_plain_http", &CustomProvider::AllowPlainHttp));
}

// One added provider as the page sees it: the stored fields and whether a key is stored.
struct CustomProviderInfo {
  std::string ID;
  std::string Label;
  std::string Kind;
  std::string BaseURL;
  bool AllowPlainHttp = false;
  bool HasKey = false;

  friend bool operator==(const CustomProviderInfo&, const CustomProviderInfo&) = default;
};

constexpr auto jsonFields(const CustomProviderInfo*) {
  return std::make_tuple(codec::field("id", &CustomProviderInfo::ID),
                         codec::field("label", &CustomProviderInfo::Label),
                         codec::field("kind", &CustomProviderInfo::Kind),
                         codec::field("base_url", &CustomProviderInfo::BaseURL),
                         codec::field("allow_plain_http", &CustomProviderInfo::AllowPlainHttp),
                         codec::field("has_key", &CustomProviderInfo::HasKey));
}

// What the page sends to add, change or try out a provider. An empty `ID` adds one. An empty
// `APIKey` keeps the stored key, unless `ClearKey` asks to remove it.
struct CustomProviderEdit {
  std::string ID;
  std::string Label;
  std::string Kind;
  std::string BaseURL;
  bool AllowPlainHttp = false;
  std::string APIKey;
  bool ClearKey = false;
};

constexpr auto jsonFields(const CustomProviderEdit*) {
  return std::make_tuple(codec::field("id", &CustomProviderEdit::ID),
                         codec::field("label", &CustomProviderEdit::Label),
                         codec::field("kind", &CustomProviderEdit::Kind),
                         codec::field("base_url", &CustomProviderEdit::BaseURL),
                         codec::field("allow_plain_http", &CustomProviderEdit::AllowPlainHttp),
                         codec::field("api_key", &CustomProviderEdit::APIKey),
                         codec::field("clear_key", &CustomProviderEdit::ClearKey));
}

// Path of "providers.json" in "~/.calyra"; creates the directory (0700) if needed.
Result<std::filesystem::path> customProvidersPath();

// The file's providers, in the order kept; none when there is no file. A text that is not
// JSON of the file's form, or an entry without a custom identifier (or with one used twice),
// fails, and the file is left as it is.
Result<std::vector<CustomProvider>> LoadCustomProviders();

// Replaces the file whole, as the settings file is replaced (atomically, 0600 when new).
// Saves run one at a time; any thread may call it.
Status SaveCustomProviders(const std::vector<CustomProvider>& providers);

// The file's text: {"providers": [...]}, two-space indent, no final line feed.
std::string encodeCustomProviders(const std::vector<CustomProvider>& providers);
Result<std::vector<CustomProvider>> decodeCustomProviders(std::string_view text);

// A fresh identifier: kCustomIdPrefix and 16 random hexadecimal digits.
Result<std::string> newCustomProviderId();

}  // namespace calyra::settings
