/*
 * Checks App through its public calls: waiting for start-up, settings in config.json, API keys,
 * history in history.db, shutdown and failed starts. The fixture creates the app without starting
 * it, so a test can first put files in the data directory and then call start(). Lists come back
 * as encoded JSON, which projectRows and messageRows turn into records again. The death tests call
 * startup(), which ends the process on a failure that startupStores() returns as an error.
 */
#include "app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "internal/codec/write.h"
#include "internal/history/sqlite.h"
#include "tests/support/files.h"
#include "tests/support/json_lists.h"
#include "tests/support/temp_home.h"

using calyra::testing::messageRows;
using calyra::testing::projectRows;

namespace calyra {
namespace {

namespace fs = std::filesystem;
using calyra::testing::readFile;
using calyra::testing::TempHome;
using calyra::testing::writeFile;

class AppTest : public ::testing::Test {
 protected:
  fs::path configFile() const { return home_.dataDir() / "config.json"; }
  void putConfig(std::string_view text) {
    fs::create_directories(home_.dataDir());
    writeFile(configFile(), text);
  }
  void start() {
    auto started = app_->startupStores(Context{});
    ASSERT_TRUE(started) << started.error().text();
  }

  // Members are built in this order and destroyed in reverse, so the home exists before the app
  // and outlasts it.
  TempHome home_;
  std::shared_ptr<App> app_ = NewApp();
};

TEST_F(AppTest, CallsBeforeStartWaitForTheStore) {
  auto listed =
      std::async(std::launch::async, [this] { return projectRows(app_->ListProjectsEncoded()); });
  auto settings = std::async(std::launch::async, [this] { return app_->GetSettings(); });
  // Both calls were launched before this wait, so its 200 ms serve the second check too, which can
  // then ask with no wait of its own. Only start() lets the two finish.
  EXPECT_EQ(listed.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_EQ(settings.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  start();
  auto projects = listed.get();
  ASSERT_TRUE(projects) << projects.error().text();
  EXPECT_TRUE(projects->empty());
  EXPECT_EQ(settings.get(), settings::DefaultConfig());
}

TEST_F(AppTest, UnreadableSettingsGiveDefaultsAndLeaveTheFileAlone) {
  // One text is not JSON at all; the other parses but has a number where a string belongs. Both
  // must count as unreadable.
  for (const char* text : {"{not json", R"({"appearance": 5})"}) {
    SCOPED_TRACE(text);
    // Each text gets its own home and app, so nothing from the first round reaches the second.
    TempHome home;
    fs::create_directories(home.dataDir());
    writeFile(home.dataDir() / "config.json", text);
    auto app = NewApp();
    ASSERT_TRUE(app->startupStores(Context{}));
    EXPECT_EQ(app->GetSettings(), settings::DefaultConfig());
    // A start that wrote the defaults back would destroy what the user could still repair by hand.
    EXPECT_EQ(readFile(home.dataDir() / "config.json"), text);
    app->shutdown();
  }
}

TEST_F(AppTest, EmptySettingsObjectShowsNoProviderMap) {
  putConfig("{}");
  start();
  const settings::Config cfg = app_->GetSettings();
  // An empty object is readable, so the result is a plain Config{}, and its provider map encodes
  // as null rather than as an empty object.
  EXPECT_EQ(cfg, settings::Config{});
  EXPECT_TRUE(codec::encode(cfg)["providers"].is_null());
}

TEST_F(AppTest, SaveSettingsTakesEffectEvenWhenTheWriteFails) {
  start();
  settings::Config cfg = settings::DefaultConfig();
  cfg.Appearance = "light";
  ASSERT_TRUE(app_->SaveSettings(cfg));
  EXPECT_EQ(app_->GetSettings(), cfg);
  EXPECT_NE(readFile(configFile()).find(R"("appearance": "light")"), std::string::npos);

  fs::remove(configFile());
  fs::create_directory(configFile());  // the file can no longer be replaced
  cfg.Font = "IBM Plex Mono";
  auto saved = app_->SaveSettings(cfg);
  ASSERT_FALSE(saved);
  // The prefix shows that the save got as far as the rename onto the file; the system's reason
  // after it is left open.
  EXPECT_THAT(saved.error().text(), ::testing::StartsWith("rename " + configFile().string()));
  // The failed save still took effect in memory: the new font is there although the file does not
  // hold it.
  EXPECT_EQ(app_->GetSettings(), cfg);
}

TEST_F(AppTest, ReadersSeeWholeSettingsRecordsWhileTheyAreReplaced) {
  start();
  auto record = [](int i) {
    settings::Config cfg = settings::DefaultConfig();
    // Three fields carry the same text, so a reader that caught a half-replaced record would see
    // them differ.
    cfg.Font = cfg.Appearance = cfg.DefaultLicense = "v" + std::to_string(i);
    return cfg;
  };
  ASSERT_TRUE(app_->SaveSettings(record(0)));
  std::atomic<bool> done = false;
  std::jthread reader([&] {
    while (!done) {
      const auto cfg = app_->GetSettings();
      ASSERT_TRUE(cfg.Font == cfg.Appearance && cfg.Font == cfg.DefaultLicense) << cfg.Font;
    }
  });
  {
    // Leaving this block joins both writers, so the reader runs against every save before `done`
    // is set.
    std::vector<std::jthread> writers;
    for (int w = 0; w < 2; ++w)
      writers.emplace_back([&, w] {
        // Writer 0 saves v0 to v19 and writer 1 v100 to v119, so a mix of their records cannot go
        // unnoticed.
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(app_->SaveSettings(record(w * 100 + i)));
      });
  }
  // The reader's destructor joins it at the end of the test, and its loop watches only this flag;
  // left unset, the test would never end.
  done = true;
}

TEST_F(AppTest, HasAPIKeyIsTrueForAnyStoredKeyEvenAnEmptyOne) {
  // There is no start() here: keys can be set and asked for before the stores open.
  ASSERT_TRUE(app_->SetAPIKey("claude", "sk-test"));
  ASSERT_TRUE(app_->SetAPIKey("not-a-provider", ""));
  const struct {
    const char* provider;
    bool want;
  } cases[] = {{"claude", true},
               {"not-a-provider", true},
               {"deepseek", false},
               {"", false},
               {"CLAUDE", false}};
  // Names are compared exactly: "CLAUDE" does not find the key stored for "claude", and an unknown
  // name is accepted as it is.
  for (const auto& c : cases) EXPECT_EQ(app_->HasAPIKey(c.provider), c.want) << c.provider;
}

TEST_F(AppTest, HistoryOperationsForwardToTheStore) {
  start();
  history::Project p{"p1", "demo", "tag", "/tmp/demo", "claude", "m", "x", "y"};
  ASSERT_TRUE(app_->CreateProject(p));
  // The same id again is refused, and the caller gets SQLite's own wording.
  auto dup = app_->CreateProject(p);
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().text(), "UNIQUE constraint failed: projects.id");
  p.Name = "renamed";
  ASSERT_TRUE(app_->UpdateProject(p));
  auto got = app_->GetProject("p1");
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->Name, "renamed");
  EXPECT_EQ(app_->GetProject("nope").error().text(), "sql: no rows in result set");
  ASSERT_EQ(projectRows(app_->ListProjectsEncoded())->size(), 1u);

  ASSERT_TRUE(app_->AddMessage({"m1", "p1", "", "user", "Hi", ""}));
  ASSERT_TRUE(app_->AddMessage({"m2", "p1", "", "assistant", "Hello", ""}));
  auto messages = messageRows(app_->GetMessagesEncoded("p1"));
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 2u);
  EXPECT_EQ((*messages)[1].Content, "Hello");
  // The page's forms of both lists are the records' JSON text.
  EXPECT_EQ(app_->ListProjectsEncoded().value().text,
            codec::toJsonText(projectRows(app_->ListProjectsEncoded()).value()));
  EXPECT_EQ(app_->GetMessagesEncoded("p1").value().text, codec::toJsonText(*messages));
  // A project with no messages gives "null", not "[]"; the page has to expect that.
  EXPECT_EQ(app_->GetMessagesEncoded("none").value().text, "null");

  // The model refresh writes the cache through its own handle on the same file.
  auto other = history::OpenDB(home_.dataDir() / "history.db");
  ASSERT_TRUE(other);
  // "b" goes in before "a" but is expected after it, so the list is ordered and does not follow
  // insertion.
  ASSERT_TRUE((*other)->UpsertProviderModel("claude", "b", "B"));
  ASSERT_TRUE((*other)->UpsertProviderModel("claude", "a", "A"));
  auto models = app_->GetCachedModels("claude");
  ASSERT_TRUE(models);
  EXPECT_EQ(*models,
            (std::vector<history::ProviderModel>{{"claude", "a", "A"}, {"claude", "b", "B"}}));
}

TEST_F(AppTest, DeleteProjectWaitsForTheStoreAndRemovesTheProjectWithItsMessages) {
  auto early = std::async(std::launch::async, [this] { return app_->DeleteProject("p1"); });
  EXPECT_EQ(early.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  start();
  EXPECT_TRUE(early.get());  // no project yet: nothing to remove

  ASSERT_TRUE(app_->CreateProject({"p1", "one", "", "", "", "", "", ""}));
  ASSERT_TRUE(app_->CreateProject({"p2", "two", "", "", "", "", "", ""}));
  // Each project gets a message, so the checks below show that deleting p1 takes its own message
  // and leaves p2's.
  ASSERT_TRUE(app_->AddMessage({"m1", "p1", "", "user", "Hi", ""}));
  ASSERT_TRUE(app_->AddMessage({"m2", "p2", "", "user", "Yo", ""}));
  ASSERT_TRUE(app_->DeleteProject("p1"));
  EXPECT_EQ(app_->GetProject("p1").error().text(), "sql: no rows in result set");
  EXPECT_TRUE(messageRows(app_->GetMessagesEncoded("p1"))->empty());
  ASSERT_EQ(projectRows(app_->ListProjectsEncoded())->size(), 1u);
  EXPECT_EQ(messageRows(app_->GetMessagesEncoded("p2"))->size(), 1u);
}

TEST_F(AppTest, ShutdownClosesTheStore) {
  start();
  app_->shutdown();
  // After shutdown a call returns an error at once; it does not wait as calls before start-up do.
  EXPECT_EQ(projectRows(app_->ListProjectsEncoded()).error().text(), "sql: database is closed");
}

TEST_F(AppTest, VersionAndGreeting) {
  EXPECT_EQ(app_->GetVersion(), "0.1.1");
  EXPECT_EQ(app_->Greet("Ada"), "Hello Ada, Calyra is alive!");
}

TEST_F(AppTest, StoreThatCannotOpenFailsStartAndCallsDoNotHang) {
  fs::create_directories(home_.dataDir());
  // Plain text lacks the SQLite file header, so opening the store fails.
  writeFile(home_.dataDir() / "history.db", "this is not a database, just text\n");
  auto started = app_->startupStores(Context{});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().text(), "file is not a database");
  // Calls normally wait until the store is there. A failed start must release them with an error,
  // or these lines would block for good.
  EXPECT_FALSE(app_->ListProjectsEncoded());
  EXPECT_FALSE(app_->GetMessagesEncoded("p"));
}

using AppDeathTest = AppTest;

TEST_F(AppDeathTest, StartupEndsTheProcessWhenTheDatabaseCannotBeOpened) {
  // In this style the child process runs the test again from its beginning, so the set-up below
  // happens there as well, without threads inherited from this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::create_directories(home_.dataDir());
  writeFile(home_.dataDir() / "history.db", "this is not a database, just text\n");
  // Eq compares the whole of standard error, so any extra output from startup() before it exits
  // fails the test.
  EXPECT_EXIT(app_->startup(Context{}), ::testing::ExitedWithCode(1),
              ::testing::Eq("failed to open history db: file is not a database\n"));
}

TEST_F(AppDeathTest, StartupRefusesAHistoryFromANewerBuildInItsOwnWords) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    // OpenDB creates a genuine history first, so that the version number is the only thing wrong
    // with it.
    auto store = history::OpenDB(home_.dataDir() / "history.db");
    ASSERT_TRUE(store);
    ASSERT_TRUE((*store)->Close());
  }
  auto raw = history::Connection::open(home_.dataDir() / "history.db");
  // 7 counts as newer only while the built-in migrations end below it; once they reach 7, this
  // number and the one in the message must go up.
  ASSERT_TRUE(raw && raw->exec("PRAGMA user_version = 7") && raw->close());
  const std::string bytes = readFile(home_.dataDir() / "history.db");
  EXPECT_EXIT(
      app_->startup(Context{}), ::testing::ExitedWithCode(1),
      ::testing::Eq("history.db was written by a newer version of Calyra (schema 7; this "
                    "build knows " +
                    std::to_string(history::newestVersion(history::builtInMigrations())) + ")\n"));
  EXPECT_EQ(readFile(home_.dataDir() / "history.db"), bytes);
}

}  // namespace
}  // namespace calyra
