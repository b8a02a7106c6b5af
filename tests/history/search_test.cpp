// Full-text search on real files: the user's text is taken literally whatever it holds, the
// index follows every write (and every rollback), and an existing history is indexed whole
// when it is upgraded.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "internal/history/schema.h"
#include "internal/history/search_index.h"
#include "tests/history/store_fixture.h"

namespace calyra::history {
namespace {

using Ids = std::set<std::string>;

// Messages stored but not yet in the index: the ones above the index's mark.
constexpr const char* kUnindexed =
    "SELECT count(*) FROM conversations WHERE rowid > (SELECT indexed_upto FROM search_state)";

class SearchTest : public StoreTest {
 protected:
  // A hit without a message id is a match on a project's name and is kept as "project:" plus that
  // project's id, as in project:p1. The set drops order and repeats, so callers check which rows
  // match, not their rank. A failed search is itself a test failure, so a case that expects
  // nothing cannot pass on an error.
  Ids find(const std::string& text, const std::string& projectId = {}) {
    auto hits = store_->SearchMessages(text, 100, projectId);
    EXPECT_TRUE(hits) << "query [" << text.substr(0, 60) << "]: " << hits.error().text();
    Ids ids;
    if (hits)
      for (const SearchHit& h : *hits)
        ids.insert(h.MessageID.empty() ? "project:" + h.ProjectID : h.MessageID);
    return ids;
  }
  void add(const std::string& id, const std::string& project, const std::string& content) {
    auto added = store_->AddMessage(message(id, project, "user", content));
    ASSERT_TRUE(added) << added.error().text();
  }
  // The index agrees with the tables it is built from, row for row.
  void expectIndexInStep() {
    for (const char* table : {"message_search", "project_search"}) {
      // This INSERT stores no row: FTS5 takes a value put into the column named after the table as
      // a command. With rank 1 the check also compares an external content index with its content
      // table; without it only the index's inner structure is checked.
      const std::string sql = std::string("INSERT INTO ") + table + " (" + table +
                              ", rank) VALUES ('integrity-check', 1)";
      auto checked = raw_.exec(sql.c_str());
      EXPECT_TRUE(checked) << table << ": " << checked.error().text();
    }
  }
};

// All words of a query must occur in one message, in any order, and the last word may be just the
// beginning of a longer one.
TEST_F(SearchTest, UserTextIsSearchedLiterallyAndNeverFails) {
  ASSERT_TRUE(store_->CreateProject(project("p1", "Kitchen")));
  add("quote", "p1", R"(He said "hello world" then left)");
  add("ops", "p1", "use NEAR and AND or NOT (maybe) col:value a-b c*d");
  add("cafe", "p1", "Zoë's Café, naïve résumé");
  add("cjk", "p1", "日本語のテキスト");
  add("rtl", "p1", "שלום עולם");
  add("emoji", "p1", "party 🎉 time");
  add("markup", "p1", "<img src=x onerror=alert(1)>");

  // Grows by 6 bytes until it reaches 10000, so the query is 10002 bytes: one word 1667 times,
  // which must still match the single message holding it.
  const std::string longHello = [] {
    std::string s;
    while (s.size() < 10000) s += "hello ";
    return s;
  }();
  // Here 1429 copies of 7 bytes make 10003; without the punctuation only zq is left, a word no
  // message holds.
  const std::string longMiss = [] {
    std::string s;
    while (s.size() < 10000) s += "zq\"(*: ";
    return s;
  }();
  struct Case {
    std::string query;
    Ids expected;
  };
  // AND, OR, NOT and NEAR count as plain words: "maybe OR hello" finds nothing because no message
  // has all three, while "NOT maybe" finds ops, which has both. Marks inside a word, as in a-b or
  // col:value, make it a phrase whose parts must be adjacent. A query of marks alone finds nothing
  // but is no error, and an emoji beside a word is ignored. The explicit length 11 keeps the text
  // after the NUL.
  const std::vector<Case> cases = {
      {"", {}},
      {"   \t\n", {}},
      {"\"hello", {"quote"}},
      {"\"hello world\"", {"quote"}},
      {"hello\"world", {"quote"}},
      {"world\" \"hello", {"quote"}},
      {"NEAR", {"ops"}},
      {"NEAR( (maybe", {"ops"}},
      {"NEAR(maybe", {}},  // one word of the text: a phrase, and those are not adjacent
      {"AND", {"ops"}},
      {"NOT maybe", {"ops"}},
      {"(maybe)", {"ops"}},
      {"col:value", {"ops"}},
      {"content:maybe", {}},
      {"a-b", {"ops"}},
      {"-maybe", {"ops"}},
      {"c*d", {"ops"}},
      {"maybe OR hello", {}},
      {"*", {}},
      {"\"", {}},
      {"\"\"", {}},
      {"()", {}},
      {":-^!?", {}},
      {"{hello}", {"quote"}},
      {"hel", {"quote"}},
      {"hel lo", {}},
      {"cafe", {"cafe"}},
      {"NAIVE RESU", {"cafe"}},
      {"zoe", {"cafe"}},
      {"日本", {"cjk"}},
      {"עולם", {"rtl"}},
      {"🎉", {}},
      {"party 🎉", {"emoji"}},
      {"<img", {"markup"}},
      {"onerror=alert(1)>", {"markup"}},
      {longHello, {"quote"}},
      {longMiss, {}},
      {std::string("hello\0world", 11), {"quote"}},
      {"hello\xff", {"quote"}},
      {"hel\xff\xfelo", {}},
      {"\xc3", {}},
      {"kitchen", {"project:p1"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find(c.query), c.expected) << "query [" << c.query.substr(0, 40) << "]";
}

TEST_F(SearchTest, SnippetIsPlainTextWithRangesInUtf16Units) {
  ASSERT_TRUE(store_->CreateProject(project("p1", "Notes")));
  add("m1", "p1", "🎉 Café\n\n\tau lait <b>cafe</b>");
  auto hits = store_->SearchMessages("cafe", 10);
  ASSERT_TRUE(hits) << hits.error().text();
  ASSERT_EQ(hits->size(), 1u);
  const SearchHit& hit = hits->front();
  EXPECT_EQ(hit.ProjectID, "p1");
  EXPECT_EQ(hit.ProjectName, "Notes");
  EXPECT_EQ(hit.MessageID, "m1");
  EXPECT_EQ(hit.Role, "user");
  EXPECT_FALSE(hit.CreatedAt.empty());
  // The emoji is two UTF-16 units; the white space run becomes one space; markup stays text.
  EXPECT_EQ(hit.Snippet, "🎉 Café au lait <b>cafe</b>");
  using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;
  // The ranges are half-open. Café takes units 3 to 6, after the emoji (0 and 1) and a space,
  // which gives {3, 7}; <b> takes 16 to 18, so the second match starts at 19. Counted in UTF-8
  // bytes the first would start at 5.
  EXPECT_EQ(hit.Ranges, (Ranges{{3, 7}, {19, 23}}));
}

TEST_F(SearchTest, HugeMessageGivesASnippetAroundItsMatch) {
  ASSERT_TRUE(store_->CreateProject(project("p1")));
  std::string huge;
  huge.reserve(5u << 20);
  while (huge.size() < (5u << 20)) huge += "filler words ünïcode ";
  // The only match lies behind 5 MiB of filler, whose accented letters make byte and character
  // offsets differ.
  huge += "needle at the end";
  add("big", "p1", huge);
  auto hits = store_->SearchMessages("needle", 10);
  ASSERT_TRUE(hits) << hits.error().text();
  ASSERT_EQ(hits->size(), 1u);
  const SearchHit& hit = hits->front();
  // This bound is in bytes. The leading … marks text cut off before the snippet; nothing follows
  // the match, so the end carries no such mark.
  EXPECT_LT(hit.Snippet.size(), 400u);
  EXPECT_TRUE(hit.Snippet.starts_with("…"));
  EXPECT_TRUE(hit.Snippet.ends_with("needle at the end"));
  ASSERT_EQ(hit.Ranges.size(), 1u);
  // "needle" is six units long, and the snippet's last seventeen are "needle at the end".
  EXPECT_EQ(hit.Ranges[0].second - hit.Ranges[0].first, 6);
}

TEST_F(SearchTest, EveryWritePathKeepsTheIndexInStep) {
  ASSERT_TRUE(store_->CreateProject(project("p1", "Garden plans")));
  ASSERT_TRUE(store_->CreateProject(project("p2", "Taxes")));
  add("m1", "p1", "tomatoes need sun");
  add("m2", "p2", "receipts for tomatoes");
  EXPECT_EQ(find("tomatoes"), (Ids{"m1", "m2"}));
  EXPECT_EQ(find("tomatoes", "p2"), (Ids{"m2"}));
  EXPECT_EQ(find("garden"), (Ids{"project:p1"}));

  // A streamed answer: its draft is not a message yet; finishing it is.
  Draft d;
  d.MessageID = "a1";
  d.ProjectID = "p1";
  d.Content = "partial cucumbers";
  ASSERT_TRUE(store_->SaveDraft(d));
  EXPECT_EQ(find("cucumbers"), Ids{});
  MessageDetails details;
  details.Status = kComplete;
  ASSERT_TRUE(store_->FinishAnswer(message("a1", "p1", "assistant", "whole cucumbers"), details));
  EXPECT_EQ(find("cucumbers"), Ids{"a1"});
  // A draft a crash left behind becomes a message when recovered.
  d.MessageID = "a2";
  d.Content = "interrupted zucchini";
  ASSERT_TRUE(store_->SaveDraft(d));
  ASSERT_TRUE(store_->RecoverDrafts());
  EXPECT_EQ(find("zucchini"), Ids{"a2"});

  // Renames: the old name is gone from the index, the new one is there.
  Project renamed = project("p1", "Allotment");
  ASSERT_TRUE(store_->UpdateProject(renamed));
  EXPECT_EQ(find("garden"), Ids{});
  EXPECT_EQ(find("allotment"), Ids{"project:p1"});

  // Another program edits a text.
  rawExec("UPDATE conversations SET content = 'receipts for peppers' WHERE id = 'm2'");
  EXPECT_EQ(find("tomatoes"), Ids{"m1"});
  EXPECT_EQ(find("peppers"), Ids{"m2"});

  // A rolled-back write leaves nothing behind.
  rawExec(
      "BEGIN; INSERT INTO conversations (id, project_id, role, content) "
      "VALUES ('gone', 'p2', 'user', 'phantom aubergine');"
      "UPDATE projects SET name = 'Phantom' WHERE id = 'p2'; ROLLBACK;");
  EXPECT_EQ(find("aubergine"), Ids{});
  EXPECT_EQ(find("phantom"), Ids{});
  EXPECT_EQ(find("taxes"), Ids{"project:p2"});

  // Deleting a project takes its name and its messages out of the index.
  ASSERT_TRUE(store_->DeleteProject("p1"));
  EXPECT_EQ(find("tomatoes"), Ids{});
  EXPECT_EQ(find("allotment"), Ids{});
  EXPECT_EQ(find("cucumbers zucchini"), Ids{});
  EXPECT_EQ(find("peppers"), Ids{"m2"});
  expectIndexInStep();
  // The project held the last rows: a message written now is given one of their row ids again.
  add("m5", "p2", "receipts for lentils");
  EXPECT_EQ(find("receipts"), (Ids{"m2", "m5"}));

  // Versions: a message added after another, an edited one beside it, and the name a project
  // without one takes from its first message, in the same transaction.
  ASSERT_TRUE(store_->CreateProject(project("p3", "")));
  ASSERT_TRUE(
      store_->AddMessageAfter(message("v1", "p3", "user", "Pickling onions\nin brine"), ""));
  ASSERT_TRUE(store_->AddMessageAfter(message("v2", "p3", "user", "pickling beets"), "v1"));
  ASSERT_TRUE(store_->EditMessage("v2", message("v3", "p3", "user", "pickling shallots")));
  EXPECT_EQ(find("pickling"), (Ids{"project:p3", "v1", "v2", "v3"}));
  EXPECT_EQ(find("onions"), (Ids{"project:p3", "v1"}));
  EXPECT_EQ(find("shallots"), Ids{"v3"});
  expectIndexInStep();
}

// A write leaves its message above the index's mark. Rows deleted or edited while still above
// it leave the index exactly in step once they are taken in, which a search does first.
TEST_F(SearchTest, MessagesChangedWhileQueuedLeaveTheIndexInStep) {
  ASSERT_TRUE(store_->CreateProject(project("p1", "Bakery")));
  // One transaction of another connection: the store's background indexer cannot come between
  // its statements.
  rawExec(
      "BEGIN;"
      "INSERT INTO conversations (id, project_id, role, content) VALUES"
      " ('m1', 'p1', 'user', 'sourdough starter'),"
      " ('m2', 'p1', 'user', 'rye loaf'),"
      " ('m3', 'p1', 'user', 'spelt crackers');"
      "DELETE FROM conversations WHERE id = 'm2';"
      "UPDATE conversations SET content = 'spelt biscuits' WHERE id = 'm3';"
      "COMMIT;");
  EXPECT_EQ(find("sourdough"), Ids{"m1"});
  EXPECT_EQ(rawScalar(kUnindexed), "0");
  EXPECT_EQ(find("rye"), Ids{});
  EXPECT_EQ(find("crackers"), Ids{});
  EXPECT_EQ(find("biscuits"), Ids{"m3"});
  expectIndexInStep();

  // Once indexed, the same changes take the old text out of the index at once.
  rawExec(
      "BEGIN;"
      "UPDATE conversations SET content = 'spelt rusks' WHERE id = 'm3';"
      "DELETE FROM conversations WHERE id = 'm1';"
      "COMMIT;");
  EXPECT_EQ(find("biscuits sourdough"), Ids{});
  EXPECT_EQ(find("rusks"), Ids{"m3"});
  expectIndexInStep();

  // The last row deleted, its row id is given again: the mark went down with the delete, so the
  // new message waits above it like any other.
  rawExec(
      "BEGIN;"
      "DELETE FROM conversations WHERE id = 'm3';"
      "INSERT INTO conversations (id, project_id, role, content)"
      " VALUES ('m4', 'p1', 'user', 'barley scones');"
      "COMMIT;");
  EXPECT_EQ(find("scones"), Ids{"m4"});
  EXPECT_EQ(find("rusks"), Ids{});
  expectIndexInStep();
}

// Deletes (and moved row ids) below, at and above the mark, and then a new row, which SQLite
// numbers after the last row that remains: whatever went, every message that is left or new is
// found once its turn comes, and the index holds nothing else. m1..m4 are in the index; q5 and
// q6 are written in the same transaction as the change, so they are still above the mark.
struct MarkCase {
  const char* name;
  const char* change;
  bool rolledBack;
  Ids left;
};

void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.name;
}

class SearchMarkTest : public SearchTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(SearchMarkTest, ANewRowAfterDeletesIsNeverTakenForIndexed) {
  const MarkCase& c = GetParam();
  ASSERT_TRUE(store_->CreateProject(project("p1", "Bakery")));
  for (const char* id : {"m1", "m2", "m3", "m4"}) add(id, "p1", std::string("loaf word") + id);
  EXPECT_EQ(find("loaf"), (Ids{"m1", "m2", "m3", "m4"}));
  const std::string change = std::string("BEGIN;") +
                             "INSERT INTO conversations (id, project_id, role, content) VALUES"
                             " ('q5', 'p1', 'user', 'loaf wordq5'),"
                             " ('q6', 'p1', 'user', 'loaf wordq6');" +
                             c.change + (c.rolledBack ? "ROLLBACK;" : "COMMIT;");
  rawExec(change.c_str());
  add("new", "p1", "loaf wordnew");

  Ids all = c.left;
  all.insert("new");
  EXPECT_EQ(find("loaf"), all);
  for (const char* id : {"m1", "m2", "m3", "m4", "q5", "q6", "new"})
    EXPECT_EQ(find(std::string("word") + id), all.contains(id) ? Ids{id} : Ids{}) << id;
  EXPECT_EQ(rawScalar(kUnindexed), "0");
  expectIndexInStep();
}

INSTANTIATE_TEST_SUITE_P(
    Deletes, SearchMarkTest,
    ::testing::Values(MarkCase{"LastRow",
                               "DELETE FROM conversations WHERE id = 'q6';",
                               false,
                               {"m1", "m2", "m3", "m4", "q5"}},
                      MarkCase{"QueuedRows",
                               "DELETE FROM conversations WHERE id IN ('q5', 'q6');",
                               false,
                               {"m1", "m2", "m3", "m4"}},
                      MarkCase{"LastRowsIndexedAndQueued",
                               "DELETE FROM conversations WHERE id IN ('m3', 'm4', 'q5', 'q6');",
                               false,
                               {"m1", "m2"}},
                      MarkCase{"EveryRow", "DELETE FROM conversations;", false, {}},
                      MarkCase{"MiddleRow",
                               "DELETE FROM conversations WHERE id = 'm2';",
                               false,
                               {"m1", "m3", "m4", "q5", "q6"}},
                      MarkCase{"LastIndexedRowBelowQueuedOnes",
                               "DELETE FROM conversations WHERE id = 'm4';",
                               false,
                               {"m1", "m2", "m3", "q5", "q6"}},
                      MarkCase{"QueuedRowMovedBelowTheMark",
                               "DELETE FROM conversations WHERE id IN ('m2', 'q5');"
                               "UPDATE conversations SET rowid = 2 WHERE id = 'q6';",
                               false,
                               {"m1", "m3", "m4", "q6"}},
                      MarkCase{"LastIndexedRowMovedDown",
                               "DELETE FROM conversations WHERE id IN ('m2', 'q5', 'q6');"
                               "UPDATE conversations SET rowid = 2 WHERE id = 'm4';",
                               false,
                               {"m1", "m3", "m4"}},
                      MarkCase{"EveryRowRolledBack",
                               "DELETE FROM conversations;",
                               true,
                               {"m1", "m2", "m3", "m4"}}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// Without any search, a pause in writing lets the background indexer take the new messages in.
TEST_F(SearchTest, APauseInWritingIndexesTheQueue) {
  ASSERT_TRUE(store_->CreateProject(project("p1", "Bakery")));
  for (int i = 0; i < 150; ++i)
    add("m" + std::to_string(i), "p1", "batch " + std::to_string(i) + " of brioche");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (rawScalar(kUnindexed) != "0" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(rawScalar(kUnindexed), "0");
  expectIndexInStep();
  EXPECT_EQ(rawScalar("SELECT count(*) FROM message_search WHERE message_search MATCH 'brioche'"),
            "150");
}

TEST(SearchUpgrade, AnExistingHistoryIsIndexedWholeWithProgress) {
  calyra::testing::TempHome home;
  const auto path = home.dataDir() / "history.db";
  std::filesystem::create_directories(home.dataDir());
  // Two full batches and a partial one. This must equal the 4123 written out in the SQL below,
  // which holds while kIndexBatchRows is 2000; a new batch size needs a new number there.
  const int total = static_cast<int>(kIndexBatchRows * 2 + 123);
  {
    // The block ends this connection's lifetime before OpenDB upgrades the file.
    auto raw = Connection::open(path);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(raw->exec(kSchemaV1));
    ASSERT_TRUE(raw->exec(
        "INSERT INTO projects (id, name) VALUES ('p1', 'Old project');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4123) "
        "INSERT INTO conversations (id, project_id, role, content) "
        "SELECT 'm' || i, 'p1', 'user', 'old message number w' || i || ' shared' FROM n;"));
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  std::unique_ptr<Store> store;
  {
    // The scope must be alive while OpenDB runs, since the upgrade and its progress reports happen
    // inside that call.
    IndexProgressScope scope(
        [&](std::int64_t done, std::int64_t all) { reports.emplace_back(done, all); });
    auto opened = OpenDB(path.string());
    ASSERT_TRUE(opened) << opened.error().text();
    store = std::move(*opened);
  }
  ASSERT_FALSE(reports.empty());
  // The final report is 4123 of 4123: messages are counted, the one project row is not.
  EXPECT_EQ(reports.back(), std::make_pair(std::int64_t{total}, std::int64_t{total}));
  // Pairs compare by their first member first, so the done count may repeat but never fall.
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));

  // With 4123 messages, 1 + 10 + 100 + 1000 = 1111 of them have a word starting with w1, so five
  // hits show that the limit holds.
  auto first = store->SearchMessages("w1", 5);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->size(), 5u);  // w1, w10..., all prefixes of w1
  // 2000 and 2001 lie on either side of the first batch's edge, 1 and total at the two ends. Only
  // a query's last word matches as a prefix, so w1 in the middle does not reach w10.
  for (int i : {1, 2000, 2001, total}) {
    auto hits = store->SearchMessages("number w" + std::to_string(i) + " shared", 500);
    ASSERT_TRUE(hits) << hits.error().text();
    ASSERT_EQ(hits->size(), 1u) << i;
    EXPECT_EQ(hits->front().MessageID, "m" + std::to_string(i));
  }
  // Every message has "old", but only the project's name also has "project", so the single hit
  // must be the project.
  auto exact = store->SearchMessages("old project", 1);
  ASSERT_TRUE(exact);
  ASSERT_EQ(exact->size(), 1u);
  EXPECT_EQ(exact->front().ProjectID, "p1");

  auto raw = Connection::open(path);
  ASSERT_TRUE(raw);
  auto count = Statement::prepare(*raw,
                                  "SELECT count(*) FROM message_search "
                                  "WHERE message_search MATCH '\"shared\"'");
  ASSERT_TRUE(count);
  ASSERT_TRUE(count->step().value_or(false));
  EXPECT_EQ(count->text(0).value_or(""), std::to_string(total));
  EXPECT_TRUE(
      raw->exec("INSERT INTO message_search (message_search, rank) VALUES ('integrity-check', 1)"));
}

}  // namespace
}  // namespace calyra::history
