/*
 * Keeps the list of added model servers in a JSON file and makes identifiers for new entries.
 * Loading reads the text and hands it to decodeCustomProviders, which refuses the whole list if
 * one identifier is malformed or repeated. Saving encodes the list and replaces the file under a
 * lock, without running those checks, so callers must pass a list that will also load.
 */
#include "internal/settings/custom_providers.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>

#include "internal/errors/os_error.h"
#include "internal/fsys/dirs.h"
#include "internal/settings/config.h"
#include "internal/settings/files.h"

namespace calyra::settings {
namespace fs = std::filesystem;

namespace {

// The file's outer record, so the list can gain company without a new format.
struct ProvidersFile {
  std::vector<CustomProvider> Providers;
};

constexpr auto jsonFields(const ProvidersFile*) {
  return std::make_tuple(codec::field("providers", &ProvidersFile::Providers));
}

// Separate from the lock for config.json: the two files are independent, so saving one need not
// wait for the other.
std::mutex& saveMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

Result<fs::path> customProvidersPath() {
  auto home = homeDir();
  if (!home) return fail(home.error());
  const fs::path dir = *home / ".calyra";
  if (auto made = fsys::makeDirs(dir, 0700); !made) return fail(made.error());
  return dir / "providers.json";
}

std::string encodeCustomProviders(const std::vector<CustomProvider>& providers) {
  return codec::dump(codec::encode(ProvidersFile{providers}), 2);
}

Result<std::vector<CustomProvider>> decodeCustomProviders(std::string_view text) {
  auto json = codec::parse(text, {.maxBytes = kMaxConfigBytes});
  if (!json) return fail(json.error());
  // Valid JSON of another shape, such as a bare array, is refused here with a message that names
  // the file.
  if (!json->is_object()) return fail("providers.json: not a JSON object");
  ProvidersFile file;
  if (auto decoded = codec::decode(*json, file, ""); !decoded) return fail(decoded.error());
  std::set<std::string> seen;
  for (const CustomProvider& p : file.Providers) {
    // The size test refuses the bare prefix: "custom:" fails, while "custom:a" passes. What
    // follows the prefix is not examined further.
    if (!isCustomProviderId(p.ID) || p.ID.size() == kCustomIdPrefix.size())
      return fail("providers.json: \"" + p.ID + "\" is not an identifier of an added provider");
    // insert returns false in second when the identifier is already in the set.
    if (!seen.insert(p.ID).second)
      return fail("providers.json: the identifier \"" + p.ID + "\" is used twice");
  }
  // file.Providers is a member, not a local variable, so without std::move the list would be
  // copied.
  return std::move(file.Providers);
}

Result<std::vector<CustomProvider>> LoadCustomProviders() {
  auto path = customProvidersPath();
  if (!path) return fail(path.error());
  // Held to the settings file's limit; one byte past it is enough to refuse the file.
  auto text = readFileIfExists(*path, kMaxConfigBytes + 1);
  if (!text) return fail(text.error());
  // No file means no added providers, which is a success and not an error.
  if (!*text) return std::vector<CustomProvider>{};
  return decodeCustomProviders(**text);
}

Status SaveCustomProviders(const std::vector<CustomProvider>& providers) {
  auto path = customProvidersPath();
  if (!path) return fail(path.error());
  const std::string text = encodeCustomProviders(providers);
  std::lock_guard lock(saveMutex());
  return replaceFile(*path, text, 0600);
}

Result<std::string> newCustomProviderId() {
  std::array<std::uint8_t, 8> bytes{};
  std::size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so each pass requests only the
  // remainder, starting after what has arrived.
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(osError("getrandom", "", errno));
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id(kCustomIdPrefix);
  for (std::uint8_t b : bytes) {
    // High half first, so the byte 0x3f becomes "3f". Eight bytes give 16 digits, 23 characters
    // with the prefix.
    id += kHex[b >> 4];
    id += kHex[b & 0x0f];
  }
  return id;
}

}  // namespace calyra::settings
