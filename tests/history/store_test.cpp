/*
 * Runs the history store on real SQLite files and checks what it keeps, in what order it lists it,
 * and which error text a failed call gives. Most tests act through store_ from the StoreTest
 * fixture, then use rawExec and rawScalar to reach the same database around the store: to age
 * timestamps, plant odd rows, hold a lock or count what is left. Project and message lists arrive
 * as JSON text, which projectRows and messageRows turn into records for comparison. Timestamps
 * come from the database, so a test takes utcNow() before it acts and passes it to
 * expectFreshTimestamp afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "internal/codec/write.h"
#include "internal/history/sqlite.h"
#include "tests/history/store_fixture.h"
#include "tests/support/files.h"
#include "tests/support/json_lists.h"
#include "tests/support/temp_home.h"

using calyra::testing::messageRows;
using calyra::testing::projectRows;

namespace calyra::history {
namespace {

namespace fs = std::filesystem;
using calyra::testing::fileMode;
using calyra::testing::TempHome;
using calyra::testing::writeFile;

// Read from the same clock SQLite reads: std::time may come from the kernel's coarse clock, which
// can still show the last second a few milliseconds after SQLite has seen the next one.
std::string utcNow(int offsetSeconds = 0) {
  const std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) + offsetSeconds;
  std::tm tm{};
  // Broken down as UTC, not local time, because the result is compared with times that SQLite
  // makes in UTC.
  gmtime_r(&t, &tm);
  char buf[32];
  // Fixed-width fields with the largest unit first make string order equal time order, which the
  // comparisons in expectFreshTimestamp rely on. The result is 19 characters, so it fits buf with
  // its terminator.
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// A database timestamp made during the test: the fixed form, between `before` and now.
void expectFreshTimestamp(const std::string& ts, const std::string& before) {
  // regex_match must cover the whole string, so a fraction of a second, a "T" or a trailing "Z"
  // fails here.
  EXPECT_TRUE(std::regex_match(ts, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << ts;
  // Both bounds are inclusive because a write usually lands in the same second as `before`. The
  // strings compare as times: "2030-01-01 00:00:09" is below "2030-01-01 00:00:10".
  EXPECT_GE(ts, before);
  EXPECT_LE(ts, utcNow());
}

TEST(OpenDB, FirstOpenCreatesPrivateDirectoryAndSchemaSecondOpenKeepsRows) {
  TempHome home;
  const fs::path path = home.dataDir() / "history.db";
  {
    // The inner block ends this store's life before the file is read again, so the later checks
    // see only what reached the disk.
    auto store = OpenDB(path);
    ASSERT_TRUE(store) << store.error().text();
    // The directory did not exist before OpenDB, so it is the store that gives it owner-only
    // access.
    EXPECT_EQ(fileMode(home.dataDir()), 0700u);
    Project p;
    p.ID = "p1";
    p.Name = "one";
    ASSERT_TRUE((*store)->CreateProject(p));
    Message m;
    m.ID = "m1";
    m.ProjectID = "p1";
    m.Role = "user";
    ASSERT_TRUE((*store)->AddMessage(m));
    ASSERT_TRUE((*store)->UpsertProviderModel("claude", "m", "M"));
    // Closed by hand, so that a failing close is reported here and not lost in a destructor.
    ASSERT_TRUE((*store)->Close());
  }
  auto raw = Connection::open(path);
  ASSERT_TRUE(raw);
  // The filter drops SQLite's own objects, such as the automatic indexes behind UNIQUE columns.
  // Schema rows are added as objects are created, so rowid order shows the order of creation.
  auto objects = Statement::prepare(
      *raw,
      "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
      "ORDER BY rowid");
  ASSERT_TRUE(objects);
  std::vector<std::string> names;
  while (auto row = objects->step()) {
    // The step result has two layers: a failed step ends the loop condition, while a successful
    // step holding false means there are no more rows.
    if (!*row) break;
    names.push_back(*objects->text(0));
  }
  // The first schema's objects in their order, then those of later versions.
  ASSERT_GE(names.size(), 5u);
  // Only the first five names are compared, so a later schema step may add objects after them, but
  // changing or reordering these five fails the test.
  EXPECT_EQ(
      std::vector<std::string>(names.begin(), names.begin() + 5),
      (std::vector<std::string>{"table projects", "table conversations", "table provider_models",
                                "index idx_conversations_project", "index idx_projects_updated"}));
  // WAL mode is recorded in the database file itself, so a connection other than the store's can
  // see it.
  auto mode = Statement::prepare(*raw, "PRAGMA journal_mode");
  ASSERT_TRUE(mode && mode->step());
  EXPECT_EQ(*mode->text(0), "wal");

  // The second open meets a finished schema and must leave its rows alone: one project, one
  // message and one model were stored above, and one of each must come back.
  auto again = OpenDB(path);
  ASSERT_TRUE(again) << again.error().text();
  auto projects = projectRows((*again)->ListProjectsJson());
  ASSERT_TRUE(projects);
  ASSERT_EQ(projects->size(), 1u);
  EXPECT_EQ(projects->front().Name, "one");
  auto messages = messageRows((*again)->GetMessagesJson("p1"));
  ASSERT_TRUE(messages);
  EXPECT_EQ(messages->size(), 1u);
  auto models = (*again)->ListCachedModels("claude");
  ASSERT_TRUE(models);
  EXPECT_EQ(models->size(), 1u);
}

TEST(OpenDB, ExistingDirectoryKeepsItsPermission) {
  TempHome home;
  fs::create_directory(home.dataDir());
  // Set explicitly because the mode create_directory gives depends on the process's umask. 0755
  // differs from the 0700 of a directory the store creates, so a store that tightened it would be
  // noticed.
  fs::permissions(home.dataDir(), fs::perms(0755));
  ASSERT_TRUE(OpenDB(home.dataDir() / "history.db"));
  EXPECT_EQ(fileMode(home.dataDir()), 0755u);
}

TEST(OpenDB, FailuresAreWordedByStep) {
  TempHome home;
  // Three obstacles, one for each step: a plain file where a parent directory is needed, a
  // directory where the database file is needed, and a file whose content is not a database.
  writeFile(home.path() / "file", "x");
  fs::create_directories(home.path() / "dir.db");
  writeFile(home.path() / "text.db", "this file holds text, not a database\n");
  const struct {
    fs::path path;
    std::string want;
  } cases[] = {
      {home.path() / "file" / "history.db",
       "history: create dir: mkdir " + (home.path() / "file").string() + ": not a directory"},
      {home.path() / "dir.db", "history: open db: unable to open database file"},
      {home.path() / "text.db", "file is not a database"},
  };
  for (const auto& c : cases) {
    auto store = OpenDB(c.path);
    ASSERT_FALSE(store) << c.path;
    EXPECT_EQ(store.error().text(), c.want);
  }
  // A refused open must not overwrite or initialise the file it was pointed at.
  EXPECT_EQ(calyra::testing::readFile(home.path() / "text.db"),
            "this file holds text, not a database\n");
}

TEST_F(StoreTest, CreateProjectStoresDatabaseTimesAndRefusesDuplicateIds) {
  const std::string before = utcNow();
  Project p = project("p1");
  // Neither of these times may survive: one is well formed but old, the other is no time at all,
  // and the database's own time replaces both.
  p.CreatedAt = "2001-01-01T00:00:00Z";
  p.UpdatedAt = "garbage";
  ASSERT_TRUE(store_->CreateProject(p));
  auto got = store_->GetProject("p1");
  ASSERT_TRUE(got) << got.error().text();
  expectFreshTimestamp(got->CreatedAt, before);
  EXPECT_EQ(got->CreatedAt, got->UpdatedAt);
  // The expected record is the input with only the two times replaced, so a single comparison
  // covers all the other fields.
  Project want = p;
  want.CreatedAt = want.UpdatedAt = got->CreatedAt;
  EXPECT_EQ(*got, want);

  auto dup = store_->CreateProject(project("p1", "other"));
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().text(), "UNIQUE constraint failed: projects.id");
  // The refused insert carried the name "other"; finding "demo" shows that the first row was not
  // replaced.
  EXPECT_EQ(store_->GetProject("p1")->Name, "demo");
}

TEST_F(StoreTest, TextsAreStoredAsGivenWhateverTheyHold) {
  // The identifier is itself SQL. Were it pasted into a statement instead of bound as a value, the
  // insert or the lookup by p.ID below would break.
  Project p = project("'); DROP TABLE projects; --", "");
  // The length is given because the constructor would otherwise stop at the NUL and keep 3
  // characters: 3 + 1 + 6 makes 10.
  p.Tagline = std::string("nul\0inside", 10);
  p.Path = "bad utf-8 \xff\xfe";
  p.Model = "ünïcødé 🔑";
  ASSERT_TRUE(store_->CreateProject(p));
  auto got = store_->GetProject(p.ID);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->Name, "");
  EXPECT_EQ(got->Tagline, p.Tagline);
  EXPECT_EQ(got->Path, p.Path);
  EXPECT_EQ(got->Model, p.Model);
  EXPECT_EQ(rawScalar("SELECT count(*) FROM projects"), "1");
}

TEST_F(StoreTest, UpdateSetsFieldsAndTimeKeepsCreationAndMovesProjectFirst) {
  ASSERT_TRUE(store_->CreateProject(project("a", "first")));
  ASSERT_TRUE(store_->CreateProject(project("b", "second")));
  // Completes the seconds per row: "a" gets 00:00:01 and "b" gets 00:00:02. Created within the
  // same second, the two would have no order by time, and the check that "a" moves to the front
  // would prove nothing.
  rawExec(
      "UPDATE projects SET created_at = '2001-01-01 00:00:00', updated_at = '2001-01-01 00:00:0' "
      "|| CASE id WHEN 'a' THEN '1' ELSE '2' END");
  auto listed = projectRows(store_->ListProjectsJson());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].ID, "b");

  const std::string before = utcNow();
  Project changed = project("a", "renamed");
  changed.Tagline = "";
  changed.Provider = "deepseek";
  changed.CreatedAt = "ignored";
  ASSERT_TRUE(store_->UpdateProject(changed));
  listed = projectRows(store_->ListProjectsJson());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  const Project& a = (*listed)[0];
  EXPECT_EQ(a.ID, "a");
  EXPECT_EQ(a.Name, "renamed");
  EXPECT_EQ(a.Tagline, "");
  EXPECT_EQ(a.Provider, "deepseek");
  // The time written by rawExec stays, so an update touches neither the stored creation time nor
  // takes over the caller's "ignored".
  EXPECT_EQ(a.CreatedAt, "2001-01-01 00:00:00");
  expectFreshTimestamp(a.UpdatedAt, before);
  // Still the planted time, so the update was limited to the row with the matching identifier.
  EXPECT_EQ((*listed)[1].UpdatedAt, "2001-01-01 00:00:02");
}

TEST_F(StoreTest, UpdateOfUnknownIdSucceedsAndStoresNothing) {
  // An update that matches no row is not an error, and it does not turn into an insert.
  ASSERT_TRUE(store_->UpdateProject(project("ghost")));
  EXPECT_EQ(rawScalar("SELECT count(*) FROM projects"), "0");
}

TEST_F(StoreTest, DeleteRemovesTheProjectAndExactlyItsMessages) {
  ASSERT_TRUE(store_->CreateProject(project("p1")));
  ASSERT_TRUE(store_->CreateProject(project("p2")));
  ASSERT_TRUE(store_->AddMessage(message("m1", "p1", "user", "a")));
  ASSERT_TRUE(store_->AddMessage(message("m2", "p2", "user", "b")));
  ASSERT_TRUE(store_->AddMessage(message("m3", "p1", "assistant", "c")));
  // A message is accepted for a project that has no row. It serves below to show that deleting
  // "ghost" leaves such messages in place.
  ASSERT_TRUE(store_->AddMessage(message("m4", "ghost", "user", "d")));

  ASSERT_TRUE(store_->DeleteProject("p1"));
  EXPECT_EQ(rawScalar("SELECT group_concat(id) FROM projects"), "p2");
  // group_concat joins rows in the order they arrive, so the inner query sorts them first to make
  // the text predictable.
  EXPECT_EQ(rawScalar("SELECT group_concat(id) FROM (SELECT id FROM conversations ORDER BY id)"),
            "m2,m4");

  // An identifier without a project succeeds and removes nothing, not even its messages.
  for (const char* id : {"p1", "ghost", ""}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(store_->DeleteProject(id));
  }
  EXPECT_EQ(rawScalar("SELECT count(*) FROM projects"), "1");
  EXPECT_EQ(rawScalar("SELECT count(*) FROM conversations"), "2");
}

TEST_F(StoreTest, DeleteThatFailsHalfWayRemovesNothing) {
  ASSERT_TRUE(store_->CreateProject(project("p1")));
  ASSERT_TRUE(store_->AddMessage(message("m1", "p1", "user", "a")));
  // The project row goes first; the messages' delete then fails.
  rawExec(
      "CREATE TRIGGER keep_messages BEFORE DELETE ON conversations "
      "BEGIN SELECT RAISE(ABORT, 'messages are kept'); END");

  // RAISE(ABORT) undoes only the statement that hit it and leaves the surrounding transaction
  // open. The project row deleted just before comes back only if the store rolls the whole
  // transaction back.
  auto deleted = store_->DeleteProject("p1");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().text(), "messages are kept");
  EXPECT_EQ(rawScalar("SELECT name FROM projects WHERE id = 'p1'"), "demo");
  EXPECT_EQ(rawScalar("SELECT count(*) FROM conversations"), "1");

  // No transaction was left open: another writer gets in at once, and a later delete works.
  rawExec("INSERT INTO projects (id, name) VALUES ('other', 'x'); DROP TRIGGER keep_messages");
  ASSERT_TRUE(store_->DeleteProject("p1"));
  EXPECT_EQ(rawScalar("SELECT group_concat(id) FROM projects"), "other");
  EXPECT_EQ(rawScalar("SELECT count(*) FROM conversations"), "0");
}

TEST_F(StoreTest, EmptyListsAndMissingProject) {
  auto projects = projectRows(store_->ListProjectsJson());
  ASSERT_TRUE(projects);
  EXPECT_TRUE(projects->empty());
  auto messages = messageRows(store_->GetMessagesJson("none"));
  ASSERT_TRUE(messages);
  EXPECT_TRUE(messages->empty());
  auto models = store_->ListCachedModels("none");
  ASSERT_TRUE(models);
  EXPECT_TRUE(models->empty());
  // Lists with no rows succeed and are empty, while asking for one project that does not exist is
  // an error.
  auto missing = store_->GetProject("none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "sql: no rows in result set");
}

TEST_F(StoreTest, MessagesComeBackOldestFirstAndInInsertionOrderWithinASecond) {
  const std::string before = utcNow();
  // Identifiers out of alphabetical order, so only insertion order can explain the result.
  const std::vector<std::string> ids = {"m-z", "m-a", "m-q", "m-b"};
  for (const auto& id : ids) {
    Message m = message(id, "no-such-project", id == "m-z" ? "user" : "assistant", "text " + id);
    m.CreatedAt = "2001-01-01 00:00:00";
    ASSERT_TRUE(store_->AddMessage(m));
  }
  ASSERT_TRUE(store_->AddMessage(message("other", "another", "user", "x")));
  // All four in one second, and one older message added last.
  rawExec("UPDATE conversations SET created_at = '2030-01-01 00:00:00' WHERE id LIKE 'm-%'");
  auto older = message("early", "no-such-project", "user", "");
  ASSERT_TRUE(store_->AddMessage(older));
  // One second older than the rest but inserted last, so its first place can only come from
  // sorting by time before insertion order.
  rawExec("UPDATE conversations SET created_at = '2029-12-31 23:59:59' WHERE id = 'early'");

  auto got = messageRows(store_->GetMessagesJson("no-such-project"));
  ASSERT_TRUE(got) << got.error().text();
  std::vector<std::string> order;
  for (const auto& m : *got) order.push_back(m.ID);
  EXPECT_EQ(order, (std::vector<std::string>{"early", "m-z", "m-a", "m-q", "m-b"}));
  EXPECT_EQ((*got)[1],
            (Message{"m-z", "no-such-project", "", "user", "text m-z", "2030-01-01 00:00:00"}));

  auto other = messageRows(store_->GetMessagesJson("another"));
  ASSERT_TRUE(other);
  ASSERT_EQ(other->size(), 1u);
  expectFreshTimestamp(other->front().CreatedAt, before);
}

TEST_F(StoreTest, DuplicateMessageIdFails) {
  ASSERT_TRUE(store_->AddMessage(message("m", "p", "user", "one")));
  auto dup = store_->AddMessage(message("m", "p", "user", "two"));
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().text(), "UNIQUE constraint failed: conversations.id");
}

TEST_F(StoreTest, UpsertReplacesTheRowAndListIsSortedByteWise) {
  ASSERT_TRUE(store_->UpsertProviderModel("claude", "m1", "First"));
  // Ages the row, so a fresh cached_at after the second upsert shows that the time is renewed
  // along with the name.
  rawExec("UPDATE provider_models SET cached_at = '2001-01-01 00:00:00'");
  const std::string before = utcNow();
  ASSERT_TRUE(store_->UpsertProviderModel("claude", "m1", "Second"));
  EXPECT_EQ(rawScalar("SELECT count(*) FROM provider_models"), "1");
  expectFreshTimestamp(rawScalar("SELECT cached_at FROM provider_models"), before);

  for (const char* id : {"b", "B", "a", "Z", "A", "m0"})
    ASSERT_TRUE(store_->UpsertProviderModel("deepseek", id, ""));
  // The same model identifier under another provider must neither replace deepseek's "a" nor
  // appear in its list, so a row is identified by both values.
  ASSERT_TRUE(store_->UpsertProviderModel("opencode-go", "a", "not deepseek's"));
  auto models = store_->ListCachedModels("deepseek");
  ASSERT_TRUE(models);
  std::vector<std::string> ids;
  for (const auto& m : *models) {
    EXPECT_EQ(m.Provider, "deepseek");
    ids.push_back(m.ModelID);
  }
  // Byte order puts all capitals before small letters ("Z" is 90, "a" is 97). A case-insensitive
  // sort would put "a" next to "A".
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "B", "Z", "a", "b", "m0"}));
  auto claude = store_->ListCachedModels("claude");
  ASSERT_TRUE(claude);
  EXPECT_EQ(*claude, (std::vector<ProviderModel>{{"claude", "m1", "Second"}}));
}

TEST_F(StoreTest, NullWrittenByAnotherProgramFailsTheRead) {
  ASSERT_TRUE(store_->CreateProject(project("p")));
  ASSERT_TRUE(store_->AddMessage(message("m", "p", "user", "hi")));
  rawExec("UPDATE projects SET tagline = NULL; UPDATE conversations SET phase = NULL");
  auto listed = projectRows(store_->ListProjectsJson());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().text(), "sql: NULL in column \"tagline\" cannot be read as text");
  EXPECT_FALSE(store_->GetProject("p"));
  auto messages = messageRows(store_->GetMessagesJson("p"));
  ASSERT_FALSE(messages);
  EXPECT_EQ(messages.error().text(), "sql: NULL in column \"phase\" cannot be read as text");
  // The lists written as JSON fail alike, however many rows were written before.
  ASSERT_TRUE(store_->CreateProject(project("q")));
  ASSERT_TRUE(store_->AddMessage(message("m0", "p", "user", "before")));
  // "0000" sorts before any real time, so the readable m0 is reached first and the NULL row after
  // it. The call must then give an error and not the part of the list already written.
  rawExec("UPDATE conversations SET created_at = '0000' WHERE id = 'm0'");
  for (int i = 0; i < 2; ++i) {
    auto json = i == 0 ? store_->ListProjectsJson() : store_->GetMessagesJson("p");
    ASSERT_FALSE(json);
    EXPECT_EQ(json.error().text(), i == 0 ? listed.error().text() : messages.error().text());
  }
}

// The lists written straight from the database are the bytes the codec writes for the records
// read from the same rows, whatever the texts hold.
TEST_F(StoreTest, JsonListsAreTheCodecsTextOfTheRecords) {
  // An empty list is the JSON text null, not [], and callers have to accept it.
  for (const char* empty : {"ListProjects", "GetMessages"}) {
    auto json = std::string(empty) == "ListProjects" ? store_->ListProjectsJson()
                                                     : store_->GetMessagesJson("p");
    ASSERT_TRUE(json) << json.error().text();
    EXPECT_EQ(json->text, "null") << empty;
  }
  // Each text takes another path through the escaping. The one with a NUL needs its length: 9 + 7
  // + 9 + 1 + 7 = 33 bytes. The last has 300,000 plain characters before its only quote, so an
  // escape follows a very long unescaped run.
  const std::vector<std::string> texts = {
      "",
      "plain",
      "quote \" backslash \\ slash /",
      std::string("controls \x01\x1f\t\n\r\b\f and nul \0 inside", 33),
      "line\u2028para\u2029 emoji \U0001F600 accents \u00e9\u4e2d",
      "\x7f del and \xc3\xa9",
      std::string(300'000, 'x') + "\"end",
  };
  int n = 0;
  for (const auto& text : texts) {
    const std::string id = "p" + std::to_string(n++);
    Project p = project(id, text);
    p.Tagline = text;
    ASSERT_TRUE(store_->CreateProject(p));
    // Odd messages carry the text under test and even ones i * 97 letters, from 0 up to 3,686 at i
    // = 38, so the special characters fall at many different offsets in the output.
    for (int i = 0; i < 40; ++i)
      ASSERT_TRUE(store_->AddMessage(message(id + "-" + std::to_string(i), "big", "user",
                                             i % 2 ? text : std::string(i * 97, 'y'))));
  }
  // Texts no store call writes: ill-formed UTF-8, an integer, a blob, in columns of both lists.
  rawExec(
      "INSERT INTO projects (id, name, tagline, path, provider, model, created_at, updated_at) "
      "VALUES (CAST(X'FF61C0AF' AS TEXT), X'EDA080', 42, CAST(X'F0908D' AS TEXT), '', '', 1.5, "
      "'9999'); "
      "INSERT INTO conversations (id, project_id, phase, role, content, created_at) "
      "VALUES ('raw1', 'big', X'', CAST(X'C3' AS TEXT), CAST(X'E282AC80FE' AS TEXT), 7), "
      "('raw2', 'big', 'p', 'r', X'00410042', '0000')");

  auto projects = projectRows(store_->ListProjectsJson());
  ASSERT_TRUE(projects) << projects.error().text();
  ASSERT_EQ(projects->size(), texts.size() + 1);
  auto projectsJson = store_->ListProjectsJson();
  ASSERT_TRUE(projectsJson) << projectsJson.error().text();
  // The same rows go two ways, written directly as JSON and encoded by the codec from records, and
  // the bytes must match. A change to the escaping on one side alone fails here.
  EXPECT_EQ(projectsJson->text, codec::toJsonText(*projects));

  auto messages = messageRows(store_->GetMessagesJson("big"));
  ASSERT_TRUE(messages) << messages.error().text();
  // Seven texts with 40 messages each, plus the two raw rows, make 282.
  ASSERT_EQ(messages->size(), texts.size() * 40 + 2);
  auto messagesJson = store_->GetMessagesJson("big");
  ASSERT_TRUE(messagesJson) << messagesJson.error().text();
  EXPECT_EQ(messagesJson->text, codec::toJsonText(*messages));
  EXPECT_EQ(store_->GetMessagesJson("none")->text, "null");
}

TEST_F(StoreTest, WriteWaitsForAnotherProgramsLock) {
  // BEGIN IMMEDIATE takes the write lock at once, and the transaction stays open after this call
  // until the thread commits it.
  rawExec("BEGIN IMMEDIATE; INSERT INTO projects (id, name) VALUES ('held', 'x')");
  // A jthread joins when destroyed, so leaving the test early would still wait for the commit.
  // Until the join, rawExec is used by this thread alone.
  std::jthread releaser([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    rawExec("COMMIT");
  });
  // Without the busy timeout this would fail at once with "database is locked".
  auto created = store_->CreateProject(project("waiting"));
  EXPECT_TRUE(created) << created.error().text();
  releaser.join();
  // Both "held" and "waiting" are present: the store's write waited for the other transaction and
  // did not displace it.
  EXPECT_EQ(projectRows(store_->ListProjectsJson())->size(), 2u);
}

TEST_F(StoreTest, EveryOperationFailsAfterClose) {
  ASSERT_TRUE(store_->Close());
  const std::string closed = "sql: database is closed";
  // From here on each call must return the same error as a value, whether it reads or writes,
  // without crashing on the closed database.
  EXPECT_EQ(store_->CreateProject(project("p")).error().text(), closed);
  EXPECT_EQ(store_->UpdateProject(project("p")).error().text(), closed);
  EXPECT_EQ(store_->DeleteProject("p").error().text(), closed);
  EXPECT_EQ(store_->GetProject("p").error().text(), closed);
  EXPECT_EQ(store_->AddMessage(message("m", "p", "user", "")).error().text(), closed);
  EXPECT_EQ(store_->ListProjectsJson().error().text(), closed);
  EXPECT_EQ(store_->GetMessagesJson("p").error().text(), closed);
  EXPECT_EQ(store_->UpsertProviderModel("c", "m", "").error().text(), closed);
  EXPECT_EQ(store_->ListCachedModels("c").error().text(), closed);
  // Closing a second time succeeds, so an owner may close without knowing whether it was done
  // before.
  EXPECT_TRUE(store_->Close());
}

}  // namespace
}  // namespace calyra::history
