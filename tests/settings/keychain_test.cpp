#include "internal/settings/keychain.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <string>
#include <thread>
#include <vector>

namespace calyra::settings {
namespace {

// Entries stored under the service and account, counted whatever schema stored them.
unsigned entriesFor(const std::string& account) {
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>("com.calyra.app"));
  g_hash_table_insert(attrs, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  GError* error = nullptr;
  GList* items =
      secret_service_search_sync(nullptr, nullptr, attrs, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attrs);
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  const unsigned n = g_list_length(items);
  g_list_free_full(items, g_object_unref);
  return n;
}

// Compares without printing: test keys stay out of the output like real ones.
void expectStored(const std::string& account, const std::string& key) {
  auto got = GetAPIKey(account);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_TRUE(*got == key) << "stored key of " << key.size() << " bytes came back as "
                           << got->size() << " bytes";
}

TEST(Keychain, MissingKeyIsWordedWithTheStoresOwnCause) {
  auto got = GetAPIKey("nobody");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "keychain: no key for nobody: secret not found in keyring");
  ASSERT_NE(got.error().cause(), nullptr);
  EXPECT_EQ(got.error().cause()->text(), "secret not found in keyring");
}

TEST(Keychain, KeysRoundTripByteForByte) {
  std::string big = "ключ-🔑-";
  while (big.size() < 8192) big += "0123456789abcdef";
  const struct {
    const char* account;
    std::string key;
  } cases[] = {
      {"claude", "sk-ant-test-1"}, {"deepseek", ""},
      {"opencode-go", big},        {"opencode-zen", std::string("a\0b\nc \t", 7)},
      {"not-a-provider", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    ASSERT_TRUE(SetAPIKey(c.account, c.key));
    expectStored(c.account, c.key);
  }
}

TEST(Keychain, SecondStoreReplacesTheFirst) {
  ASSERT_TRUE(SetAPIKey("replace-me", "first"));
  ASSERT_TRUE(SetAPIKey("replace-me", "second"));
  expectStored("replace-me", "second");
  EXPECT_EQ(entriesFor("replace-me"), 1u);
}

TEST(Keychain, AccountWithNulByteIsRefusedAndTouchesNoOtherEntry) {
  ASSERT_TRUE(SetAPIKey("guarded", "original"));
  auto stored = SetAPIKey(std::string("guarded\0x", 9), "other");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().text(), "invalid account name");
  expectStored("guarded", "original");
  auto got = GetAPIKey(std::string("guarded\0x", 9));
  EXPECT_FALSE(got);
}

TEST(Keychain, ConcurrentCallsKeepEachAccountsKey) {
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      const std::string account = "parallel-" + std::to_string(t);
      for (int i = 0; i < 10; ++i) {
        const std::string key = "k" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_TRUE(SetAPIKey(account, key));
        auto got = GetAPIKey(account);
        EXPECT_TRUE(got && *got == key);
      }
    });
}

}  // namespace
}  // namespace calyra::settings
