// Runs in its own process: it locks the session's keyring for good.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "internal/settings/keychain.h"

namespace calyra::settings {
namespace {

TEST(KeychainLocked, LockedKeyringReadsAsNoKey) {
  ASSERT_TRUE(SetAPIKey("claude", "sk-test"));
  GError* error = nullptr;
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_NE(service, nullptr) << error->message;
  GList* collections = secret_service_get_collections(service);
  ASSERT_GT(secret_service_lock_sync(service, collections, nullptr, nullptr, &error), 0);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);

  auto got = GetAPIKey("claude");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().text().starts_with("keychain: no key for claude: "))
      << got.error().text();
}

// Storing into a locked collection needs an unlock prompt that nobody answers here: the call
// gives up rather than wait on it, and the key is kept nowhere else instead.
TEST(KeychainLocked, StoringIntoALockedKeyringNeitherHangsNorKeepsTheKeyElsewhere) {
  const std::string key = "sk-locked-out-3f9c2a";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SetAPIKey("claude", key));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Not in any file of the session's home (the keyring's own file is encrypted).
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           home, std::filesystem::directory_options::skip_permission_denied)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content.find(key), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace calyra::settings
