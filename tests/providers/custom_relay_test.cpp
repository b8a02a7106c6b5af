// Added providers through the application object: providers.json, keys in the real Secret
// Service of the test session, chats and model lists against the fake service on loopback.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "internal/settings/keychain.h"
#include "tests/providers/helpers.h"
#include "tests/providers/relay_fixture.h"
#include "tests/support/files.h"

namespace {

using calyra::codec::Json;
using calyra::settings::CustomProviderEdit;
using calyra::settings::CustomProviderInfo;
using provider_tests::StartedApp;
namespace fs = std::filesystem;

CustomProviderEdit edit(std::string label, std::string kind, std::string baseURL,
                        std::string key = {}) {
  CustomProviderEdit e;
  e.Label = std::move(label);
  e.Kind = std::move(kind);
  e.BaseURL = std::move(baseURL);
  e.APIKey = std::move(key);
  return e;
}

std::vector<std::string> pieceTexts(const provider_tests::Events& events) {
  std::vector<std::string> out;
  for (const auto& e : events.all()) out.push_back(e.items.at(0).get<std::string>());
  return out;
}

TEST(CustomProviders, KeylessLocalServerAndKeyedRouterChatThroughTheRelay) {
  StartedApp s;
  auto local = s.app->SaveCustomProvider(
      edit("Local", "chat-completions", " " + s.server.url() + "/local/v1/ "));
  ASSERT_TRUE(local) << local.error().text();
  EXPECT_TRUE(local->ID.starts_with("custom:"));
  EXPECT_EQ(local->ID.size(), 7u + 16u);
  EXPECT_EQ(local->BaseURL, s.server.url() + "/local/v1");
  EXPECT_FALSE(local->HasKey);

  auto router = s.app->SaveCustomProvider(
      edit("Router", "claude-messages", s.server.url() + "/router/v1", "rk-secret"));
  ASSERT_TRUE(router) << router.error().text();
  EXPECT_TRUE(router->HasKey);
  EXPECT_NE(local->ID, router->ID);

  // The key went to the Secret Service under the provider's own identifier.
  EXPECT_EQ(calyra::settings::GetAPIKey(router->ID).value_or(""), "rk-secret");
  EXPECT_TRUE(s.app->HasAPIKey(router->ID));
  EXPECT_FALSE(s.app->HasAPIKey(local->ID));

  s.server.clearRequests();
  for (const auto& id : {local->ID, router->ID}) {
    SCOPED_TRACE(id);
    const auto before = s.events.all().size();
    ASSERT_TRUE(s.app->SendMessageStream(id, "fake-model-a", {{"user", "hi"}}));
    auto texts = pieceTexts(s.events);
    texts.erase(texts.begin(), texts.begin() + static_cast<long>(before));
    EXPECT_EQ(texts, (std::vector<std::string>{"Hello", " from", " the fake provider."}));
  }
  auto reqs = s.server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/local/v1/chat/completions");
  EXPECT_FALSE(reqs[0].header("authorization"));
  EXPECT_FALSE(reqs[0].header("x-api-key"));
  EXPECT_EQ(reqs[1].path, "/router/v1/messages");
  EXPECT_EQ(reqs[1].header("x-api-key"), "rk-secret");
  EXPECT_FALSE(reqs[1].header("authorization"));

  // The other provider operations take the identifiers as well.
  auto listed = s.app->ListProviderModels(local->ID);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 2u);
  EXPECT_TRUE(s.app->ValidateProviderKey(router->ID, "any"));
  EXPECT_EQ(s.server.requests().back().header("x-api-key"), "any");
  auto whole = s.app->SendMessage(local->ID, "m", {{"user", "hi"}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->Content, "Hello from the fake provider.");
  ASSERT_TRUE(s.app->GetProvider(router->ID));

  // A key set afterwards through the existing operation is used from the next request on.
  ASSERT_TRUE(s.app->SetAPIKey(local->ID, "later"));
  ASSERT_TRUE(s.app->SendMessageStream(local->ID, "m", {}));
  EXPECT_EQ(s.server.requests().back().header("authorization"), "Bearer later");
}

TEST(CustomProviders, FileIsExactHoldsNoKeyAndSurvivesARestart) {
  calyra::testing::TempHome home;
  auto emulation = calyra::fake::ProviderEmulation::create();
  calyra::fake::FakeProvider server{emulation->handler()};
  std::string id;
  {
    calyra::App app(provider_tests::tableFor(server.url()));
    app.startup(calyra::Context({}, nullptr));
    auto saved = app.SaveCustomProvider(
        edit("Ollama", "chat-completions", server.url() + "/v1", "sk-never-in-file"));
    ASSERT_TRUE(saved) << saved.error().text();
    id = saved->ID;
    app.shutdown();
  }
  const fs::path file = home.dataDir() / "providers.json";
  const std::string text = calyra::testing::readFile(file);
  EXPECT_EQ(text,
            "{\n"
            "  \"providers\": [\n"
            "    {\n"
            "      \"id\": \"" +
                id +
                "\",\n"
                "      \"label\": \"Ollama\",\n"
                "      \"kind\": \"chat-completions\",\n"
                "      \"base_url\": \"" +
                server.url() +
                "/v1\",\n"
                "      \"allow_plain_http\": false\n"
                "    }\n"
                "  ]\n"
                "}");
  EXPECT_EQ(text.find("sk-never-in-file"), std::string::npos);
  EXPECT_EQ(calyra::testing::fileMode(file), 0600u);
  // config.json is none of its business.
  EXPECT_FALSE(fs::exists(home.dataDir() / "config.json"));

  // A new run finds the provider, its key, and its models cached by the first refresh.
  calyra::App app(provider_tests::tableFor(server.url()));
  app.startup(calyra::Context({}, nullptr));
  auto list = app.ListCustomProviders();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (CustomProviderInfo{id, "Ollama", "chat-completions", server.url() + "/v1",
                                         false, true}));
  auto cached = app.GetCachedModels(id);
  ASSERT_TRUE(cached);
  ASSERT_EQ(cached->size(), 2u);
  EXPECT_EQ((*cached)[0].ModelID, "fake-model-a");
  EXPECT_EQ(app.TakeCustomProvidersNotice(), "");

  // Removing it takes its key and its entry away; the file stays well formed.
  ASSERT_TRUE(app.RemoveCustomProvider(id));
  EXPECT_TRUE(app.ListCustomProviders().empty());
  EXPECT_FALSE(calyra::settings::GetAPIKey(id));
  EXPECT_EQ(calyra::testing::readFile(file), "{\n  \"providers\": []\n}");
  // A removed provider's identifier is one the relay does not know.
  auto gone = app.SendMessageStream(id, "m", {});
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().text().starts_with("no API key for " + id + ": "))
      << gone.error().text();
  auto again = app.RemoveCustomProvider(id);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "unknown provider: " + id);
  app.shutdown();
}

TEST(CustomProviders, CorruptFileGivesNoneLeavesTheFileAndNoticesOnce) {
  for (const std::string& corrupt :
       {std::string("{\"providers\": [ {\"id\": "), std::string("[]"),
        std::string(R"({"providers": [{"id": "claude", "label": "Mine"}]})"),
        std::string(R"({"providers": {"id": 1}})")}) {
    SCOPED_TRACE(corrupt);
    calyra::testing::TempHome home;
    fs::create_directories(home.dataDir());
    const fs::path file = home.dataDir() / "providers.json";
    calyra::testing::writeFile(file, corrupt);
    calyra::App app(calyra::EndpointTable{});
    ASSERT_TRUE(app.startupStores(calyra::Context({}, nullptr)));
    EXPECT_TRUE(app.ListCustomProviders().empty());
    const std::string notice = app.TakeCustomProvidersNotice();
    EXPECT_TRUE(
        notice.starts_with("Added providers could not be loaded from "
                           "~/.calyra/providers.json ("))
        << notice;
    EXPECT_EQ(app.TakeCustomProvidersNotice(), "");
    EXPECT_EQ(calyra::testing::readFile(file), corrupt);
    app.shutdown();
  }
}

TEST(CustomProviders, BadEditsAreRefusedAndChangeNothing) {
  StartedApp s;
  const std::string url = s.server.url() + "/v1";
  ASSERT_TRUE(s.app->SaveCustomProvider(edit("Local", "chat-completions", url)));
  struct Case {
    CustomProviderEdit edit;
    std::string error;
    bool alsoByTest = true;  // a connection test refuses it with the same words
  };
  CustomProviderEdit unknownId = edit("Other", "chat-completions", url);
  unknownId.ID = "custom:0000000000000000";
  const std::vector<Case> cases = {
      {edit("claude", "chat-completions", url), "a provider named \"claude\" already exists",
       false},
      {edit("  LOCAL ", "claude-messages", url), "a provider named \"LOCAL\" already exists",
       false},
      {edit(" ", "chat-completions", url), "the provider needs a label"},
      {edit("X", "responses", url), "unknown provider kind: responses"},
      {edit("X", "chat-completions", "ftp://127.0.0.1/v1"),
       "the base URL must start with http:// or https://"},
      {edit("X", "chat-completions", "http://me:pw@127.0.0.1/v1"),
       "the base URL must not hold a user name or password; put the key in the API key field"},
      {edit("X", "chat-completions", "http://127.0.0.1/v1#f"),
       "the base URL must not hold a fragment (#...)"},
      {edit("X", "chat-completions", "http://models.example/v1", "k"),
       "plain http:// to models.example would send the key and the conversation unencrypted; "
       "confirm to allow it"},
      {unknownId, "unknown provider: custom:0000000000000000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto saved = s.app->SaveCustomProvider(c.edit);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text(), c.error);
    if (c.alsoByTest) {
      auto tried = s.app->TestProviderConnection(c.edit);
      ASSERT_FALSE(tried);
      EXPECT_EQ(tried.error().text(), c.error);
    }
  }
  ASSERT_EQ(s.app->ListCustomProviders().size(), 1u);

  // Confirmed plain http to a public host is stored with its confirmation.
  CustomProviderEdit confirmed = edit("Remote", "chat-completions", "http://models.example/v1");
  confirmed.AllowPlainHttp = true;
  auto saved = s.app->SaveCustomProvider(confirmed);
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_TRUE(saved->AllowPlainHttp);
}

TEST(CustomProviders, EditingKeepsOrChangesTheKeyAndTestingUsesTheTypedOne) {
  StartedApp s;
  auto saved = s.app->SaveCustomProvider(
      edit("Router", "chat-completions", s.server.url() + "/r/v1", "first"));
  ASSERT_TRUE(saved);
  CustomProviderEdit change = edit("Router 2", "chat-completions", s.server.url() + "/r2/v1");
  change.ID = saved->ID;
  auto changed = s.app->SaveCustomProvider(change);
  ASSERT_TRUE(changed) << changed.error().text();
  EXPECT_EQ(changed->Label, "Router 2");
  EXPECT_EQ(calyra::settings::GetAPIKey(saved->ID).value_or(""), "first");

  // Testing: the typed key, else the stored one; models counted from the server's list.
  s.server.clearRequests();
  auto tested = s.app->TestProviderConnection(change);
  ASSERT_TRUE(tested);
  EXPECT_EQ(tested->size(), 2u);
  change.APIKey = "typed";
  ASSERT_TRUE(s.app->TestProviderConnection(change));
  auto reqs = s.server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/r2/v1/models");
  EXPECT_EQ(reqs[0].header("authorization"), "Bearer first");
  EXPECT_EQ(reqs[1].header("authorization"), "Bearer typed");

  change.APIKey.clear();
  change.ClearKey = true;
  auto cleared = s.app->SaveCustomProvider(change);
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->HasKey);
  EXPECT_FALSE(calyra::settings::GetAPIKey(saved->ID));

  // A list asked for now lands in the cache under the provider's identifier.
  s.emulation->setScript(provider_tests::scripted([](calyra::fake::Script& sc) {
    sc.models = {"llama3", "qwen", "phi"};
  }));
  auto synced = s.app->SyncProviderModels(saved->ID);
  ASSERT_TRUE(synced);
  auto cached = s.app->GetCachedModels(saved->ID);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->size(), 3u);
}

}  // namespace
