// The relay with keys in the credential store (the real Secret Service of the test session).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/settings/keychain.h"
#include "tests/providers/helpers.h"
#include "tests/providers/relay_fixture.h"

namespace {

using calyra::codec::Json;
using calyra::providers::ChatResponse;
using calyra::providers::Model;
using provider_tests::scripted;
using provider_tests::StartedApp;
using Script = calyra::fake::Script;

std::vector<Json> chunkItems(const provider_tests::Events& events) {
  std::vector<Json> out;
  for (const auto& e : events.all()) {
    EXPECT_EQ(e.name, "stream-chunk");
    out.push_back(e.items);
  }
  return out;
}

TEST(Relay, StreamedPiecesBecomeEventsInOrderBeforeTheCallReturns) {
  StartedApp s(scripted([](Script& sc) {
    sc.pieces = {"One", " two", " three"};
    sc.delayMs = 20;
  }));
  ASSERT_TRUE(calyra::settings::SetAPIKey("deepseek", "sk-ds-1"));
  ASSERT_TRUE(calyra::settings::SetAPIKey("claude", "sk-ant-1"));

  for (const std::string provider : {"deepseek", "claude"}) {
    SCOPED_TRACE(provider);
    const auto before = s.events.all().size();
    auto st = s.app->SendMessageStream(provider, "m", {{"user", "hi"}});
    ASSERT_TRUE(st) << st.error().text();
    auto items = chunkItems(s.events);
    items.erase(items.begin(), items.begin() + static_cast<long>(before));
    EXPECT_EQ(items, (std::vector<Json>{Json::array({"One"}), Json::array({" two"}),
                                        Json::array({" three"})}));
  }
  auto reqs = s.server.requests();
  EXPECT_EQ(reqs.at(reqs.size() - 2).header("authorization"), "Bearer sk-ds-1");
  EXPECT_EQ(reqs.back().header("x-api-key"), "sk-ant-1");
  EXPECT_EQ(reqs.back().path, "/v1/messages");

  // No piece, no event; the call still succeeds.
  s.emulation->setScript(scripted([](Script& sc) { sc.pieces = {}; }));
  const auto before = s.events.all().size();
  EXPECT_TRUE(s.app->SendMessageStream("deepseek", "m", {}));
  EXPECT_EQ(s.events.all().size(), before);

  // The client's error comes back unchanged.
  s.emulation->setScript(scripted([](Script& sc) {
    sc.status = 500;
    sc.body = "down";
  }));
  auto failed = s.app->SendMessageStream("deepseek", "m", {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "deepseek: status 500: down");
}

TEST(Relay, PiecesTakeTheTextChannelWhenTheContextHasOne) {
  calyra::testing::TempHome home;
  auto emulation = calyra::fake::ProviderEmulation::create();
  emulation->setScript(scripted([](Script& sc) { sc.pieces = {"a", "", "\"b\"\n", "c"}; }));
  calyra::fake::FakeProvider server{emulation->handler()};
  std::vector<std::string> texts;
  int itemEvents = 0;
  calyra::App app(provider_tests::tableFor(server.url()));
  app.startup(calyra::Context(
      {}, [&](const std::string&, Json) { ++itemEvents; },
      [&](const std::string& name, std::string_view text) {
        EXPECT_EQ(name, "stream-chunk");
        texts.emplace_back(text);
      }));
  ASSERT_TRUE(calyra::settings::SetAPIKey("claude", "sk-ant-1"));
  ASSERT_TRUE(app.SendMessageStream("claude", "m", {{"user", "hi"}}));
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "", "\"b\"\n", "c"}));
  EXPECT_EQ(itemEvents, 0);
  app.shutdown();
}

TEST(Relay, IdentifiersMatchExactlyAndKeysAreReadAtEachUse) {
  StartedApp s;
  ASSERT_TRUE(calyra::settings::SetAPIKey("Claude", "sk-capital"));
  auto wrongCase = s.app->SendMessageStream("Claude", "m", {});
  ASSERT_FALSE(wrongCase);
  EXPECT_EQ(wrongCase.error().text(), "unknown provider: Claude");
  EXPECT_TRUE(s.events.all().empty());

  ASSERT_TRUE(calyra::settings::SetAPIKey("opencode-zen", "sk-first"));
  auto answer = s.app->SendMessage("opencode-zen", "big-pickle", {{"user", "q"}});
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(*answer, (ChatResponse{"Hello from the fake provider.", "big-pickle"}));
  ASSERT_TRUE(calyra::settings::SetAPIKey("opencode-zen", "sk-second"));
  ASSERT_TRUE(s.app->SendMessage("opencode-zen", "big-pickle", {{"user", "q"}}));
  auto reqs = s.server.requests();
  EXPECT_EQ(reqs.at(reqs.size() - 2).header("authorization"), "Bearer sk-first");
  EXPECT_EQ(reqs.back().header("authorization"), "Bearer sk-second");
  EXPECT_EQ(reqs.back().path, "/zen/v1/chat/completions");

  auto provider = s.app->GetProvider("opencode-zen");
  ASSERT_TRUE(provider);
  EXPECT_NE(*provider, nullptr);
}

TEST(Relay, KeyChecksAndModelListsWithStoredKeys) {
  StartedApp s(scripted([](Script& sc) {
    sc.rejectKeys = {"sk-typed-bad"};
    sc.models = {"served-1", "served-2"};
  }));
  ASSERT_TRUE(calyra::settings::SetAPIKey("deepseek", "sk-stored"));
  s.server.clearRequests();
  EXPECT_TRUE(s.app->ValidateProviderKey("deepseek", "sk-typed-good"));
  auto rejected = s.app->ValidateProviderKey("deepseek", "sk-typed-bad");
  ASSERT_FALSE(rejected);
  EXPECT_TRUE(rejected.error().text().starts_with("deepseek: status 401: "));
  for (const auto& r : s.server.requests())
    EXPECT_NE(r.header("authorization"), "Bearer sk-stored");  // the typed key only

  ASSERT_TRUE(calyra::settings::SetAPIKey("opencode-go", "sk-go"));
  auto listed = s.app->ListProviderModels("opencode-go");
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, (std::vector<Model>{{"served-1", "served-1"}, {"served-2", "served-2"}}));
  EXPECT_EQ(s.server.requests().back().path, "/zen/go/v1/models");

  ASSERT_TRUE(calyra::settings::SetAPIKey("mistral", "sk-m"));
  auto unknown = s.app->ListProviderModels("mistral");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "unknown provider: mistral");
}

}  // namespace
