// Schema versions on real files: a file of the first schema, written from that schema's own
// text, is upgraded with every row kept and a copy left behind; files from a newer build, and
// upgrades that fail, leave the file exactly as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "internal/history/backup.h"
#include "internal/history/connection.h"
#include "internal/history/sqlite.h"
#include "tests/support/files.h"
#include "tests/support/json_lists.h"
#include "tests/support/temp_home.h"

using calyra::testing::messageRows;

namespace calyra::history {
namespace {

namespace fs = std::filesystem;
using calyra::testing::fileMode;
using calyra::testing::readFile;
using calyra::testing::TempHome;

// The first schema as the release before versions wrote it, word for word.
constexpr const char* kFirstRelease = R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  tagline TEXT DEFAULT '',
  path TEXT NOT NULL DEFAULT '',
  provider TEXT NOT NULL DEFAULT '',
  model TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS conversations (
  id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL REFERENCES projects(id),
  phase TEXT DEFAULT '',
  role TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS provider_models (
  provider TEXT NOT NULL,
  model_id TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '',
  cached_at TEXT NOT NULL DEFAULT (datetime('now')),
  PRIMARY KEY (provider, model_id)
);
CREATE INDEX IF NOT EXISTS idx_conversations_project ON conversations(project_id, created_at);
CREATE INDEX IF NOT EXISTS idx_projects_updated ON projects(updated_at DESC);
)sql";

// Rows in every table, with texts that a careless copy would change: quotes, line breaks,
// NUL-free binary-looking bytes, non-ASCII, an empty text and a NULL another program wrote.
constexpr const char* kRows = R"sql(
INSERT INTO projects VALUES ('p1', 'Demo ''quoted''', NULL, '/home/u/demo', 'claude',
  'claude-sonnet', '2024-01-02 03:04:05', '2024-02-03 04:05:06');
INSERT INTO projects VALUES ('p2', '', 'ünïcödé ✓', '', '', '', '2023-12-31 23:59:59',
  '2023-12-31 23:59:59');
INSERT INTO conversations VALUES ('m1', 'p1', '', 'user', 'line one
line two	tab', '2024-01-02 03:04:06');
INSERT INTO conversations VALUES ('m2', 'p1', NULL, 'assistant', '```c
int x = 0;
```', '2024-01-02 03:04:07');
INSERT INTO conversations VALUES ('m3', 'nowhere', 'phase', 'user', '', '2024-01-02 03:04:08');
INSERT INTO provider_models VALUES ('claude', 'claude-sonnet', 'Claude Sonnet',
  '2024-01-01 00:00:00');
INSERT INTO provider_models VALUES ('deepseek', 'deepseek-chat', '', '2024-01-01 00:00:01');
)sql";

const char* const kFirstTables[] = {"projects", "conversations", "provider_models"};

Connection openRaw(const fs::path& path) {
  auto db = Connection::open(path);
  EXPECT_TRUE(db) << db.error().text();
  return db ? std::move(*db) : Connection();
}

// Every row of `table` with its rowid, each value quoted by SQLite itself (types included).
std::vector<std::string> rowsOf(const Connection& db, const std::string& table) {
  std::vector<std::string> rows;
  const std::string info = "PRAGMA table_info(" + table + ")";
  auto stmt = Statement::prepare(db, info.c_str());
  EXPECT_TRUE(stmt) << stmt.error().text();
  if (!stmt) return rows;
  int columns = 0;
  std::string quoteSql = "SELECT rowid";
  while (auto row = stmt->step()) {
    if (!*row) break;
    quoteSql += ", quote(" + *stmt->text(1) + ")";
    ++columns;
  }
  quoteSql += " FROM " + table + " ORDER BY rowid";
  auto quoted = Statement::prepare(db, quoteSql.c_str());
  EXPECT_TRUE(quoted) << quoted.error().text();
  while (quoted) {
    auto row = quoted->step();
    if (!row || !*row) break;
    std::string line;
    for (int i = 0; i <= columns; ++i) line += *quoted->text(i) + "|";
    rows.push_back(line);
  }
  return rows;
}

std::string scalar(const Connection& db, const char* sql) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return "<" + stmt.error().text() + ">";
  auto row = stmt->step();
  if (!row || !*row) return "<none>";
  auto text = stmt->text(0);
  return text ? *text : "<null>";
}

// A file of the first schema with rows in every table, closed (so the journal is folded in).
void writeFirstRelease(const fs::path& path, const char* extra = "") {
  fs::create_directories(path.parent_path());
  Connection db = openRaw(path);
  ASSERT_TRUE(db.exec(kFirstRelease));
  ASSERT_TRUE(db.exec(kRows));
  ASSERT_TRUE(db.exec(extra));
  ASSERT_TRUE(db.close());
}

std::vector<fs::path> copiesIn(const fs::path& dir) {
  std::vector<fs::path> found;
  if (!fs::exists(dir)) return found;
  for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

TEST(Schema, FirstReleaseFileIsUpgradedWithEveryRowKeptAndACopyLeft) {
  TempHome home;
  const fs::path path = home.dataDir() / "history.db";
  writeFirstRelease(path);
  std::map<std::string, std::vector<std::string>> before;
  {
    Connection db = openRaw(path);
    for (const char* table : kFirstTables) before[table] = rowsOf(db, table);
  }
  ASSERT_EQ(before["conversations"].size(), 3u);

  auto store = OpenDB(path);
  ASSERT_TRUE(store) << store.error().text();
  ASSERT_TRUE((*store)->Close());

  Connection db = openRaw(path);
  EXPECT_EQ(scalar(db, "PRAGMA user_version"), std::to_string(newestVersion(builtInMigrations())));
  for (const char* table : kFirstTables) EXPECT_EQ(rowsOf(db, table), before[table]) << table;
  EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(scalar(db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM message_details"), "0");
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM drafts"), "0");

  // The copy is the file as it was, readable on its own, private to the user.
  const auto copies = copiesIn(home.dataDir() / "backups");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].filename().string().starts_with("history-v1-")) << copies[0];
  EXPECT_EQ(fileMode(copies[0]), 0600u);
  EXPECT_EQ(fileMode(home.dataDir() / "backups"), 0700u);
  Connection copy = openRaw(copies[0]);
  EXPECT_EQ(scalar(copy, "PRAGMA user_version"), "0");
  for (const char* table : kFirstTables) EXPECT_EQ(rowsOf(copy, table), before[table]) << table;
  EXPECT_EQ(scalar(copy, "SELECT count(*) FROM sqlite_master WHERE name = 'drafts'"), "0");

  // Opened again: already current, so nothing more is copied.
  ASSERT_TRUE(OpenDB(path));
  EXPECT_EQ(copiesIn(home.dataDir() / "backups").size(), 1u);
}

TEST(Schema, NewFileIsMadeCurrentWithoutACopy) {
  TempHome home;
  const fs::path path = home.dataDir() / "history.db";
  ASSERT_TRUE(OpenDB(path));
  Connection db = openRaw(path);
  EXPECT_EQ(scalar(db, "PRAGMA user_version"), std::to_string(newestVersion(builtInMigrations())));
  EXPECT_FALSE(fs::exists(home.dataDir() / "backups"));
}

TEST(Schema, FileFromANewerBuildIsRefusedAndLeftUntouched) {
  TempHome home;
  const fs::path path = home.dataDir() / "history.db";
  writeFirstRelease(path, "PRAGMA user_version = 99");
  const std::string bytes = readFile(path);

  auto store = OpenDB(path);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().text(),
            "history.db was written by a newer version of Calyra (schema 99; this build knows " +
                std::to_string(newestVersion(builtInMigrations())) + ")");
  EXPECT_TRUE(isNewerSchema(store.error()));
  EXPECT_EQ(readFile(path), bytes);
  EXPECT_FALSE(fs::exists(home.dataDir() / "backups"));
}

TEST(Schema, FailingStepLeavesTheFileByteIdentical) {
  TempHome home;
  const fs::path path = home.dataDir() / "history.db";
  writeFirstRelease(path);
  const std::string bytes = readFile(path);

  // The built-in steps succeed, then one more fails half-way through its own work.
  std::vector<Migration> steps = builtInMigrations();
  steps.push_back(sqlMigration(newestVersion(steps) + 1,
                               "CREATE TABLE later (x); INSERT INTO later VALUES (1);"
                               "INSERT INTO no_such_table VALUES (1);"));
  auto store = OpenDB(path, steps);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().text(), "no such table: no_such_table");
  EXPECT_EQ(readFile(path), bytes);
  // The copy was made before any step ran.
  EXPECT_EQ(copiesIn(home.dataDir() / "backups").size(), 1u);

  // The same file still opens with the steps this build ships.
  auto again = OpenDB(path);
  ASSERT_TRUE(again) << again.error().text();
  auto messages = messageRows((*again)->GetMessagesJson("nowhere"));
  ASSERT_TRUE(messages);
  EXPECT_EQ(messages->size(), 1u);
}

TEST(Schema, UnwritableBackupPlaceStopsTheUpgradeBeforeAnyStep) {
  TempHome home;
  const fs::path path = home.dataDir() / "history.db";
  writeFirstRelease(path);
  const std::string bytes = readFile(path);
  // A file where the copies' directory should be: no copy can be made there.
  calyra::testing::writeFile(home.dataDir() / "backups", "in the way");

  auto store = OpenDB(path);
  ASSERT_FALSE(store);
  EXPECT_TRUE(store.error().text().starts_with("history: backup: ")) << store.error().text();
  EXPECT_EQ(readFile(path), bytes);
}

TEST(Schema, BackupsKeepTheNewestThree) {
  TempHome home;
  const fs::path path = home.dataDir() / "history.db";
  writeFirstRelease(path);
  Connection db = openRaw(path);
  std::vector<fs::path> made;
  for (int i = 0; i < 5; ++i) {
    auto copy = backupDatabase(db, home.dataDir() / "backups", 1);
    ASSERT_TRUE(copy) << copy.error().text();
    made.push_back(*copy);
  }
  std::vector<fs::path> newest(made.end() - kBackupsKept, made.end());
  std::sort(newest.begin(), newest.end());
  EXPECT_EQ(copiesIn(home.dataDir() / "backups"), newest);
}

}  // namespace
}  // namespace calyra::history
