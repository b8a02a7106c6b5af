// Runs in its own process: it locks the session's keyring for good.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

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
  EXPECT_FALSE(SetAPIKey("claude", "sk-other"));
}

}  // namespace
}  // namespace calyra::settings
