// The relay with an empty credential store: this program never stores a key.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "internal/providers/claude.h"
#include "internal/providers/opencode.h"
#include "internal/providers/refresh_schedule.h"
#include "tests/providers/helpers.h"
#include "tests/providers/relay_fixture.h"

namespace {

using calyra::providers::Model;
using calyra::providers::OpenCodeProvider;
using namespace std::chrono_literals;
using provider_tests::scripted;
using provider_tests::StartedApp;
using Script = calyra::fake::Script;

// The cached models of one provider, as (id, display name) pairs.
std::vector<Model> cached(calyra::App& app, const std::string& provider) {
  auto rows = app.GetCachedModels(provider);
  EXPECT_TRUE(rows) << rows.error().text();
  std::vector<Model> out;
  if (rows)
    for (const auto& r : *rows) out.push_back({r.ModelID, r.DisplayName});
  return out;
}

std::vector<Model> sortedById(std::vector<Model> models) {
  std::ranges::sort(models, {}, &Model::ID);
  return models;
}

// The service turns away requests without a key, so every list is a built-in one.
Script refusingEmptyKeys() {
  return scripted([](Script& s) { s.rejectKeys = {""}; });
}

TEST(RelayWithoutKeys, MissingKeysAreReportedWithTheirCause) {
  StartedApp s(refusingEmptyKeys());
  s.server.clearRequests();

  auto streamed = s.app->SendMessageStream("claude", "m", {{"user", "hi"}});
  ASSERT_FALSE(streamed);
  ASSERT_NE(streamed.error().cause(), nullptr);
  const std::string cause = streamed.error().cause()->text();
  EXPECT_TRUE(cause.starts_with("keychain: no key for claude: ")) << cause;
  EXPECT_EQ(streamed.error().text(), "no API key for claude: " + cause);

  // The key is looked up before the identifier is checked.
  for (const std::string id : {"opencode-go", "Claude", "nope"}) {
    auto sent = s.app->SendMessage(id, "m", {});
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().text().starts_with("no API key for " + id + ": keychain: no key for " +
                                                id + ": "))
        << sent.error().text();
  }
  auto provider = s.app->GetProvider("deepseek");
  ASSERT_FALSE(provider);
  EXPECT_TRUE(provider.error().text().starts_with("no API key for deepseek: keychain: "));

  EXPECT_TRUE(s.events.all().empty());
  EXPECT_TRUE(s.server.requests().empty());
}

TEST(RelayWithoutKeys, ModelListsAndKeyChecks) {
  StartedApp s(refusingEmptyKeys());
  auto deepseek = s.app->ListProviderModels("deepseek");
  ASSERT_TRUE(deepseek);
  EXPECT_EQ(deepseek->size(), 2u);
  auto claude = s.app->ListProviderModels("claude");
  ASSERT_TRUE(claude);
  EXPECT_EQ(*claude, calyra::providers::ClaudeProvider::defaultModels());

  for (const std::string id : {"opencode-go", "opencode-zen", "unknown"}) {
    auto listed = s.app->ListProviderModels(id);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().text(), "no API key for " + id);
    EXPECT_EQ(listed.error().cause(), nullptr);
  }

  // The typed key is checked as it is, an empty one too; the store is not asked.
  s.server.clearRequests();
  auto checked = s.app->ValidateProviderKey("deepseek", "");
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().text().starts_with("deepseek: status 401: "))
      << checked.error().text();
  EXPECT_EQ(s.server.requests().at(0).header("authorization"), "Bearer");
  s.emulation->setScript({});
  EXPECT_TRUE(s.app->ValidateProviderKey("opencode-zen", "sk-typed"));
  EXPECT_EQ(s.server.requests().at(1).header("authorization"), "Bearer sk-typed");
  EXPECT_EQ(s.server.requests().at(1).path, "/zen/v1/chat/completions");
  auto unknown = s.app->ValidateProviderKey("Claude", "k");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "unknown provider: Claude");
}

TEST(RelayWithoutKeys, FirstRefreshFillsTheCacheForAllFour) {
  StartedApp s(refusingEmptyKeys());
  // Start-up has returned, so the first refresh is complete.
  std::vector<std::string> asked;
  for (const auto& r : s.server.requests()) asked.push_back(r.path);
  EXPECT_EQ(asked, (std::vector<std::string>{"/zen/go/v1/models", "/zen/v1/models",
                                             "/v1/messages/models?limit=100"}));

  const auto openCode = sortedById(OpenCodeProvider::defaultModels());
  EXPECT_EQ(cached(*s.app, "opencode-go"), openCode);
  EXPECT_EQ(cached(*s.app, "opencode-zen"), openCode);
  EXPECT_EQ(cached(*s.app, "claude"),
            sortedById(calyra::providers::ClaudeProvider::defaultModels()));
  EXPECT_EQ(cached(*s.app, "deepseek"), (std::vector<Model>{{"deepseek-v4-flash", "DeepSeek Flash"},
                                                            {"deepseek-v4-pro", "DeepSeek Pro"}}));
}

TEST(RelayWithoutKeys, AModelNoLongerListedKeepsItsRow) {
  calyra::testing::TempHome home;
  auto emulation = calyra::fake::ProviderEmulation::create();
  calyra::fake::FakeProvider server(emulation->handler());
  provider_tests::Events events;
  for (const auto& models : {std::vector<std::string>{"retired", "steady"},
                             std::vector<std::string>{"steady", "fresh"}}) {
    emulation->setScript(scripted([&](Script& sc) { sc.models = models; }));
    calyra::App app(provider_tests::tableFor(server.url()));
    app.startup(calyra::Context({}, events.emitter()));
    EXPECT_EQ(cached(app, "opencode-go").size(), models.front() == "retired" ? 2u : 3u);
    app.shutdown();
  }
  calyra::App app(provider_tests::tableFor(server.url()));
  app.startup(calyra::Context({}, events.emitter()));
  std::vector<std::string> ids;
  for (const auto& m : cached(app, "opencode-go")) ids.push_back(m.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"fresh", "retired", "steady"}));
  app.shutdown();

  // The periodic task waits for its own stop: dropping the App does not wait out the period.
  const auto t0 = std::chrono::steady_clock::now();
  {
    calyra::App other(provider_tests::tableFor(server.url()));
    other.startup(calyra::Context({}, events.emitter()));
    other.shutdown();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

TEST(RefreshSchedule, MissedTicksAreDroppedNotAccumulated) {
  using calyra::providers::nextRefreshTick;
  struct Case {
    int served, now, want;
  };
  // Period 900: the tick at 900 was served; the refresh ended at `now`.
  const std::vector<Case> cases = {
      {900, 905, 1800},                       // a quick refresh: the next tick on schedule
      {900, 1799, 1800},  {900, 1800, 1800},  // ended right on a tick: that one runs at once
      {900, 2000, 1800},                      // one tick fell due: it runs at once...
      {1800, 1805, 2700},                     // ...and the next keeps the schedule
      {900, 4000, 3600},                      // three fell due: one runs at once, two are dropped
      {3600, 3700, 4500},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nextRefreshTick(c.served, c.now, 900), c.want) << c.served << " " << c.now;
}

}  // namespace
