/*
 * Loads and saves the settings record as one JSON file under the home directory. Loading resolves
 * the path, reads the text and decodes it; saving encodes the record and passes the text to
 * replaceFile under a mutex. Loads take no lock, because replaceFile renames a finished file into
 * place and a reader opens either the old one or the new one.
 */
#include "internal/settings/config.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "internal/errors/os_error.h"
#include "internal/fsys/dirs.h"
#include "internal/settings/files.h"

namespace calyra::settings {
namespace fs = std::filesystem;

namespace {

// Saves run one at a time, so the file always holds one whole record.
std::mutex& saveMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

Result<fs::path> homeDir() {
  // An empty HOME counts as unset and falls through to the password database.
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system states no limit, hence the fallback size.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  const int err = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found);
  if (found && pw.pw_dir && *pw.pw_dir) return fs::path(pw.pw_dir);
  // getpwuid_r reports a user without an entry as a null result and a zero return, so that case
  // gets its own message below.
  if (err != 0) return fail("home directory", osError("getpwuid", "", err));
  return fail("home directory: $HOME is not set and the user has no password entry");
}

Result<fs::path> configPath() {
  auto home = homeDir();
  if (!home) return fail(home.error());
  const fs::path dir = *home / ".calyra";
  if (auto made = fsys::makeDirs(dir, 0700); !made) return fail(made.error());
  return dir / "config.json";
}

Config DefaultConfig() {
  Config cfg;
  cfg.Providers.emplace();
  cfg.Appearance = "dark";
  cfg.DefaultLicense = "AGPL-3.0";
  cfg.DefaultProjectDir = "~/Development";
  cfg.Font = "JetBrains Mono";
  return cfg;
}

Result<Config> LoadConfig() {
  auto path = configPath();
  if (!path) return fail(path.error());
  // One byte past the limit is enough to refuse the file.
  auto text = readFileIfExists(*path, kMaxConfigBytes + 1);
  if (!text) return fail(text.error());
  // Only an absent file yields the defaults; an empty one goes to the parser as empty text.
  if (!*text) return DefaultConfig();
  return decodeConfig(**text);
}

Result<Config> decodeConfig(std::string_view text) {
  // A file over the limit arrives as 1,048,577 bytes, one more than maxBytes, so it is refused
  // rather than parsed cut short.
  auto json = codec::parse(text, {.maxBytes = kMaxConfigBytes});
  if (!json) return fail(json.error());
  Config cfg;
  if (auto decoded = codec::decode(*json, cfg, ""); !decoded) return fail(decoded.error());
  return cfg;
}

std::string encodeConfig(const Config& cfg) {
  return codec::dump(codec::encode(cfg), 2);
}

Status SaveConfig(const Config& cfg) {
  auto path = configPath();
  if (!path) return fail(path.error());
  const std::string text = encodeConfig(cfg);
  std::lock_guard lock(saveMutex());
  return replaceFile(*path, text, 0600);
}

}  // namespace calyra::settings
