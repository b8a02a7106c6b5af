// The user's data directory on a small file system that fills up while the app runs: each write
// that fails says why, nothing already kept is damaged, and once space is freed the next write
// works in the same process. Needs root for its private tmpfs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app.h"
#include "internal/codec/json.h"
#include "internal/history/migrations.h"
#include "internal/history/sqlite.h"
#include "internal/settings/keychain.h"
#include "tests/support/fake_provider.h"
#include "tests/support/files.h"
#include "tests/support/json_lists.h"
#include "tests/support/private_mounts.h"
#include "tests/support/provider_emulation.h"
#include "tests/support/temp_home.h"

using calyra::testing::messageRows;

namespace calyra {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::TestMount;

const bool kPrivateMounts = testing::enterPrivateMounts();

constexpr const char* kDatabaseFull = "database or disk is full";
constexpr const char* kNoSpace = "no space left on device";

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Fills the file system holding `dir` to the last byte with one file; its path.
fs::path fill(const fs::path& dir) {
  const fs::path filler = dir / "filler";
  std::FILE* f = std::fopen(filler.c_str(), "wb");
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  // The last partial block, byte by byte.
  while (std::fputc('f', f) != EOF && std::fflush(f) == 0) {
  }
  std::fclose(f);
  return filler;
}

std::string integrity(const fs::path& db) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::string result;
  sqlite3_exec(
      raw, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
      },
      &result, nullptr);
  sqlite3_close(raw);
  return result;
}

// What the page would be sent, kept for the test.
struct Events {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> seen;
  Context context() {
    return Context({}, [this](const std::string& name, codec::Json items) {
      std::lock_guard lock(mutex);
      seen.emplace_back(name, items.dump());
    });
  }
  std::vector<std::string> named(const std::string& name) {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& [n, items] : seen)
      if (n == name) out.push_back(items);
    return out;
  }
};

TEST(FullDisk, EveryFailedWriteSaysWhyDamagesNothingAndTheNextWriteWorksOnceThereIsSpace) {
  if (!kPrivateMounts) GTEST_SKIP() << "needs root for a private tmpfs";
  TempHome home;
  const fs::path data = home.dataDir();
  fs::create_directories(data);
  TestMount disk = TestMount::tmpfs(data, 2 << 20);
  ASSERT_TRUE(disk.ok()) << disk.error();

  auto emulation = fake::ProviderEmulation::create();
  fake::FakeProvider server(emulation->handler());
  ASSERT_TRUE(settings::SetAPIKey("deepseek", "sk-test"));
  auto app = NewApp({{"deepseek", server.url() + "/v1"}});
  Events events;
  ASSERT_TRUE(app->startupStores(events.context()));
  ASSERT_TRUE(app->CreateProject({"p", "P", "", "/x", "deepseek", "m", "", ""}));
  ASSERT_TRUE(app->AddMessage({"m1", "p", "", "user", "kept before", ""}));
  settings::Config saved = app->GetSettings();
  saved.DefaultProvider = "deepseek";
  ASSERT_TRUE(app->SaveSettings(saved));
  const std::string configBefore = testing::readFile(data / "config.json");

  const fs::path filler = fill(data);

  // A message.
  auto added = app->AddMessage({"m2", "p", "", "user", std::string(64 * 1024, 'a'), ""});
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().text().find(kDatabaseFull), std::string::npos) << added.error().text();

  // The settings file: the old one stays whole.
  settings::Config changed = saved;
  changed.DefaultProvider = "claude";
  auto settingsSaved = app->SaveSettings(changed);
  ASSERT_FALSE(settingsSaved);
  EXPECT_NE(lower(settingsSaved.error().text()).find(kNoSpace), std::string::npos)
      << settingsSaved.error().text();
  EXPECT_EQ(testing::readFile(data / "config.json"), configBefore);

  // A turn: its draft cannot be written (reported once as an event) and neither can its answer,
  // which fails the turn with the cause.
  fake::Script script;
  script.pieces = {std::string(6000, 'x'), std::string(6000, 'y'), std::string(6000, 'z')};
  script.delayMs = 50;
  emulation->setScript(script);
  auto turn = app->SendTurnStream("p", "a1", "deepseek", "m", {{"user", "hi"}});
  ASSERT_FALSE(turn);
  EXPECT_EQ(turn.error().text(), std::string("the answer was not saved: ") + kDatabaseFull);
  const auto failures = events.named("history-write-failed");
  ASSERT_GE(failures.size(), 1u);
  EXPECT_NE(failures.front().find(kDatabaseFull), std::string::npos) << failures.front();

  // A schema upgrade: its backup copy cannot be written, so no step runs.
  const fs::path db = data / "history.db";
  std::vector<history::Migration> later = history::builtInMigrations();
  const int newest = history::newestVersion(later);
  later.push_back(history::sqlMigration(newest + 1, "CREATE TABLE later_step (x)"));
  auto upgraded = history::OpenDB(db.string(), later);
  ASSERT_FALSE(upgraded);
  EXPECT_TRUE(upgraded.error().text().starts_with("history: backup: ")) << upgraded.error().text();
  const std::string upgradeError = lower(upgraded.error().text());
  EXPECT_TRUE(upgradeError.find(kNoSpace) != std::string::npos ||
              upgradeError.find(kDatabaseFull) != std::string::npos)
      << upgradeError;
  EXPECT_TRUE(!fs::exists(data / "backups") || fs::is_empty(data / "backups"));

  // Nothing kept before is damaged.
  EXPECT_EQ(integrity(db), "ok");
  auto kept = messageRows(app->GetMessagesEncoded("p"));
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0].Content, "kept before");

  // Space again: the next writes work, without a restart.
  fs::remove(filler);
  ASSERT_TRUE(app->AddMessage({"m3", "p", "", "user", "after", ""}));
  ASSERT_TRUE(app->SaveSettings(changed));
  EXPECT_NE(testing::readFile(data / "config.json"), configBefore);
  emulation->setScript({});
  ASSERT_TRUE(app->SendTurnStream("p", "a2", "deepseek", "m", {{"user", "hi"}}));
  auto again = history::OpenDB(db.string(), later);
  ASSERT_TRUE(again) << again.error().text();
  (void)(*again)->Close();
  kept = messageRows(app->GetMessagesEncoded("p"));
  ASSERT_TRUE(kept);
  std::vector<std::string> contents;
  for (const auto& m : *kept) contents.push_back(m.Content);
  EXPECT_EQ(contents,
            (std::vector<std::string>{"kept before", "after", "Hello from the fake provider."}));
  app->shutdown();
  EXPECT_EQ(integrity(db), "ok");
}

}  // namespace
}  // namespace calyra
