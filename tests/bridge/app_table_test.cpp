#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "internal/bridge/dispatcher.h"
#include "internal/bridge/message.h"
#include "internal/bridge/outbox.h"
#include "internal/codec/write.h"
#include "tests/support/json_lists.h"
#include "tests/support/temp_home.h"

namespace calyra::bridge {
namespace {

TEST(AppTable, BindsEveryPublicOperationWithItsArity) {
  const std::pair<const char*, int> operations[] = {
      {"GetSettings", 0},
      {"SaveSettings", 1},
      {"SetAPIKey", 2},
      {"HasAPIKey", 1},
      {"CreateProject", 1},
      {"UpdateProject", 1},
      {"DeleteProject", 1},
      {"ListProjects", 0},
      {"GetProject", 1},
      {"AddMessage", 1},
      {"GetMessages", 1},
      {"GetCachedModels", 1},
      {"AnalyzePath", 1},
      {"GetProvider", 1},
      {"SendMessage", 3},
      {"SendMessageStream", 3},
      {"CancelStream", 0},
      {"ValidateProviderKey", 2},
      {"ListProviderModels", 1},
      {"ExportChat", 1},
      {"SaveProjectFiles", 2},
      {"GetVersion", 0},
      {"Greet", 1},
      {"SendTurnStream", 5},
      {"CancelTurn", 1},
      {"GetMessageDetails", 1},
  };
  // The operations on the providers the user added.
  const std::pair<const char*, int> customProviderOperations[] = {
      {"ListCustomProviders", 0},    {"SaveCustomProvider", 1}, {"RemoveCustomProvider", 1},
      {"TestProviderConnection", 1}, {"SyncProviderModels", 1}, {"TakeCustomProvidersNotice", 0},
  };
  // Search over every conversation.
  const std::pair<const char*, int> searchOperations[] = {
      {"SearchMessages", 2},
      {"SearchProjectMessages", 3},
  };
  // Versions of messages and per-project settings.
  const std::pair<const char*, int> versionOperations[] = {
      {"AddMessageAfter", 2},    {"EditMessage", 2},
      {"PlaceAnswer", 3},        {"RegenerateAnswer", 3},
      {"ChooseVersion", 2},      {"GetVersions", 1},
      {"GetProjectSettings", 1}, {"SetProjectInstructions", 2},
      {"SetPinnedPaths", 2},
  };
  Table table = appTable(NewApp());
  EXPECT_EQ(table.size(), std::size(operations) + std::size(customProviderOperations) +
                              std::size(searchOperations) + std::size(versionOperations));
  Dispatcher dispatcher(std::move(table));
  std::vector<std::pair<const char*, int>> all(std::begin(operations), std::end(operations));
  all.insert(all.end(), std::begin(customProviderOperations), std::end(customProviderOperations));
  all.insert(all.end(), std::begin(searchOperations), std::end(searchOperations));
  all.insert(all.end(), std::begin(versionOperations), std::end(versionOperations));
  for (const auto& [name, arity] : all) {
    // One argument too many is rejected before the operation runs (nothing is started here).
    auto out = dispatcher.run(name, Json(std::vector<std::string>(arity + 1, "x")));
    ASSERT_FALSE(out.has_value()) << name;
    EXPECT_EQ(out.error().text(), arityText(name, arity, arity + 1));
  }
}

TEST(AppTable, RunsOperationsThatNeedNoStartUp) {
  Dispatcher dispatcher(appTable(NewApp()));
  EXPECT_EQ(dispatcher.run("GetVersion", Json::array()).value(), "0.1.1");
  EXPECT_EQ(dispatcher.run("Greet", Json::array({"Ada"})).value(), "Hello Ada, Calyra is alive!");
  // With nothing running, a stop request resolves with no value.
  EXPECT_EQ(dispatcher.run("CancelStream", Json::array()).value(), nullptr);
}

// Needs the history store: an empty history reads as null over the bridge.
TEST(AppTable, EmptyHistoryListsAreNull) {
  testing::TempHome home;
  auto app = NewApp();
  ASSERT_TRUE(app->startupStores(Context()).has_value());
  Dispatcher dispatcher(appTable(app));
  for (auto [name, args] :
       {std::pair{"ListProjects", Json::array()}, std::pair{"GetMessages", Json::array({"none"})},
        std::pair{"GetCachedModels", Json::array({"claude"})},
        std::pair{"GetMessageDetails", Json::array({"none"})}}) {
    auto out = dispatcher.run(name, args);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().text();
    EXPECT_EQ(*out, nullptr) << name;
  }
  app->shutdown();
}

// The history lists reach the page as the messages the records' own JSON text would make, with
// the head put in front of the value in the value's own buffer.
TEST(AppTable, HistoryListsAreSentAsTheirRecordsText) {
  testing::TempHome home;
  auto app = NewApp();
  ASSERT_TRUE(app->startupStores(Context()).has_value());
  ASSERT_TRUE(app->CreateProject({"p", "n\"ame\u2028", "", "/x", "claude", "m", "", ""}));
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(app->AddMessage(
        {"m" + std::to_string(i), "p", "", "user", std::string(i * 31, 'z') + "\x01\xff end", ""}));
  Dispatcher dispatcher(appTable(app));
  Outbox outbox;
  const std::pair<const char*, Json> calls[] = {{"ListProjects", Json::array()},
                                                {"GetMessages", Json::array({"p"})}};
  for (const auto& [name, args] : calls) {
    dispatcher.dispatch({Json(name), name, args},
                        [&](std::string m) { outbox.push(std::move(m)); });
    std::deque<std::string> sent;
    while (sent.empty()) sent = outbox.wait(std::chrono::seconds(30));
    ASSERT_EQ(sent.size(), 1u);
    // The rows read back into records and written by the codec give the same bytes.
    const std::string records =
        std::string(name) == "ListProjects"
            ? codec::toJsonText(testing::projectRows(app->ListProjectsEncoded()).value())
            : codec::toJsonText(testing::messageRows(app->GetMessagesEncoded("p")).value());
    EXPECT_EQ(sent[0], resultMessage(Json(name), Result<JsonText>(JsonText{records}))) << name;
  }
  app->shutdown();
}

}  // namespace
}  // namespace calyra::bridge
