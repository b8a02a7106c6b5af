// Runs in a session whose bus has no Secret Service and cannot start one.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "app.h"
#include "internal/settings/keychain.h"
#include "tests/support/json_lists.h"
#include "tests/support/temp_home.h"

using calyra::testing::messageRows;

namespace calyra {
namespace {

using Clock = std::chrono::steady_clock;
using calyra::testing::TempHome;

constexpr const char* kNoKeyring = "no keyring available: ";

// The bound on a key operation is the keychain's own deadline (1.5 s); a missing service
// answers in milliseconds. The check leaves room for a loaded machine.
constexpr auto kPromptly = std::chrono::seconds(5);

TEST(NoKeyring, TheAppWorksAndEveryKeyOperationSaysWhy) {
  TempHome home;
  auto app = NewApp({{"claude", "http://127.0.0.1:9/v1"}});
  ASSERT_TRUE(app->startupStores(Context{}));

  // History and settings work.
  auto cfg = app->GetSettings();
  cfg.DefaultProvider = "deepseek";
  ASSERT_TRUE(app->SaveSettings(cfg));
  ASSERT_TRUE(app->CreateProject({"p", "P", "", "/x", "claude", "m", "", ""}));
  ASSERT_TRUE(app->AddMessage({"m1", "p", "", "user", "hello", ""}));
  ASSERT_EQ(messageRows(app->GetMessagesEncoded("p"))->size(), 1u);

  struct Case {
    const char* what;
    std::function<std::string()> run;
    std::string prefix;
  } const cases[] = {
      {"SetAPIKey", [&] { return app->SetAPIKey("claude", "sk-never-stored").error().text(); },
       kNoKeyring},
      {"SendMessageStream",
       [&] {
         return app->SendMessageStream("claude", "m", {{"user", "hi"}}).error().text();
       },
       std::string("no API key for claude: keychain: no key for claude: ") + kNoKeyring},
      {"GetAPIKey", [] { return settings::GetAPIKey("claude").error().text(); },
       std::string("keychain: no key for claude: ") + kNoKeyring},
      {"DeleteAPIKey", [] { return settings::DeleteAPIKey("claude").error().text(); }, kNoKeyring},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = Clock::now();
    const std::string text = c.run();
    EXPECT_LT(Clock::now() - start, kPromptly);
    EXPECT_TRUE(text.starts_with(c.prefix)) << text;
    EXPECT_GT(text.size(), c.prefix.size()) << "the cause is named";
  }
  const auto start = Clock::now();
  EXPECT_FALSE(app->HasAPIKey("claude"));  // the status bar's "key missing"
  EXPECT_LT(Clock::now() - start, kPromptly);
  app->shutdown();
}

}  // namespace
}  // namespace calyra
