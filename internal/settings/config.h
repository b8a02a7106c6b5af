#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "internal/codec/json.h"
#include "internal/errors/error.h"

namespace calyra::settings {

// One provider's settings. Stored and shown by the page; the backend itself uses neither field.
struct ProviderConfig {
  std::string Endpoint;
  std::string DefaultModel;

  friend bool operator==(const ProviderConfig&, const ProviderConfig&) = default;
};

constexpr auto jsonFields(const ProviderConfig*) {
  return std::make_tuple(codec::field("endpoint", &ProviderConfig::Endpoint),
                         codec::field("default_model", &ProviderConfig::DefaultModel));
}

// The settings record. `Providers` is absent (written as null) when a loaded file lacked the key
// or held null there; DefaultConfig gives an empty map instead.
struct Config {
  std::optional<std::map<std::string, ProviderConfig>> Providers;
  std::string DefaultProvider;
  std::string Appearance;
  std::string DefaultLicense;
  std::string DefaultProjectDir;
  std::string Font;

  friend bool operator==(const Config&, const Config&) = default;
};

constexpr auto jsonFields(const Config*) {
  return std::make_tuple(codec::field("providers", &Config::Providers),
                         codec::field("default_provider", &Config::DefaultProvider),
                         codec::field("appearance", &Config::Appearance),
                         codec::field("default_license", &Config::DefaultLicense),
                         codec::field("default_project_dir", &Config::DefaultProjectDir),
                         codec::field("font", &Config::Font));
}

// The user's home directory ($HOME, else the password database).
Result<std::filesystem::path> homeDir();

// Path of "config.json" in "~/.calyra"; creates the directory (0700) if needed.
Result<std::filesystem::path> configPath();

Config DefaultConfig();

// The settings file decoded, or the defaults when there is no file (nothing is written).
Result<Config> LoadConfig();

// Replaces the settings file with `cfg` whole: a temporary file beside it is flushed to disk and
// renamed over it, so a crash never leaves half a record. A new file gets 0600; an existing file
// keeps its mode. Saves run one at a time; any thread may call it.
Status SaveConfig(const Config& cfg);

// The settings file's text for `cfg`: two-space indent, no final line feed.
std::string encodeConfig(const Config& cfg);

// The most of a settings file that is read; a longer one is refused like invalid JSON. The
// record written by SaveConfig is a few hundred bytes.
inline constexpr std::size_t kMaxConfigBytes = std::size_t{1} << 20;

// A settings file's text decoded into a fresh record (no defaults filled in); the JSON
// reader's or the decoder's failure otherwise.
Result<Config> decodeConfig(std::string_view text);

}  // namespace calyra::settings
