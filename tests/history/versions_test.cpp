// Versions of messages on real files: the shown path of a tree, switching between versions
// across a reopen, nothing removed by editing or regenerating, messages whose parent is gone,
// and conversations never edited reading exactly as the release before versions read them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "internal/history/connection.h"
#include "internal/history/sqlite.h"
#include "internal/history/tree.h"
#include "tests/history/store_fixture.h"
#include "tests/support/json_lists.h"
#include "tests/support/temp_home.h"

using calyra::testing::messageRows;

namespace calyra::history {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> idsOf(const std::vector<Message>& messages) {
  std::vector<std::string> ids;
  for (const Message& m : messages) ids.push_back(m.ID);
  return ids;
}

using Ids = std::vector<std::string>;

TEST(ConversationTree, ShowsTheChosenPathThenWhatNoPathReaches) {
  struct Case {
    const char* name;
    std::vector<TreeNode> nodes;
    std::map<std::string, std::string> choices;
    Ids shown;
  };
  const Case cases[] = {
      {"stored without parents: one line in stored order",
       {{"a", {}}, {"b", {}}, {"c", {}}},
       {},
       {"a", "b", "c"}},
      {"a second version is shown when it is chosen",
       {{"u1", {}}, {"a1", {}}, {"u2", {}}, {"a2", {}}, {"u2b", "a1"}, {"a2b", "u2b"}},
       {{"a1", "u2b"}},
       {"u1", "a1", "u2b", "a2b"}},
      {"the first version, and the answer after it, when it is chosen",
       {{"u1", {}}, {"a1", {}}, {"u2", {}}, {"a2", {}}, {"u2b", "a1"}, {"a2b", "u2b"}},
       {{"a1", "u2"}},
       {"u1", "a1", "u2", "a2"}},
      {"a choice of a message that is not there: the newest version",
       {{"u1", ""}, {"a1", "u1"}, {"a1b", "u1"}},
       {{"u1", "never-stored"}},
       {"u1", "a1b"}},
      {"a parent that is gone: the message follows the path, and its own answer after it",
       {{"u1", ""}, {"x", "deleted"}, {"a1", "u1"}, {"y", "x"}},
       {},
       {"u1", "a1", "x", "y"}},
      {"a loop another program wrote is kept, after the path",
       {{"u1", ""}, {"p", "q"}, {"q", "p"}, {"self", "self"}},
       {},
       {"u1", "p", "q", "self"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversationTree tree(c.nodes, c.choices);
    Ids shown;
    for (std::size_t i : tree.shownOrder()) shown.push_back(tree.idAt(i));
    EXPECT_EQ(shown, c.shown);
  }
}

class VersionsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(store_->CreateProject(project("p1")));
  }
  Ids shown(const std::string& projectId = "p1") {
    auto messages = messageRows(store_->GetMessagesJson(projectId));
    EXPECT_TRUE(messages) << messages.error().text();
    return messages ? idsOf(*messages) : Ids{};
  }
  void add(const std::string& id, const std::string& role, const std::string& parent) {
    auto added = store_->AddMessageAfter(message(id, "p1", role, "text of " + id), parent);
    ASSERT_TRUE(added) << added.error().text();
  }
  // An answer as a turn stores it: placed, then finished.
  void answer(const std::string& id, const std::string& parent) {
    ASSERT_TRUE(store_->PlaceAnswer("p1", parent, id));
    finish(id);
  }
  void finish(const std::string& id) {
    MessageDetails details;
    details.Status = kComplete;
    ASSERT_TRUE(store_->FinishAnswer(message(id, "p1", "assistant", "answer " + id), details));
  }
  std::vector<VersionSet> versions() {
    auto sets = store_->GetVersions("p1");
    EXPECT_TRUE(sets) << sets.error().text();
    return sets ? *sets : std::vector<VersionSet>{};
  }
  void reopen() {
    ASSERT_TRUE(store_->Close());
    auto store = OpenDB(dbPath());
    ASSERT_TRUE(store) << store.error().text();
    store_ = std::move(*store);
  }
};

TEST_F(VersionsTest, EditRegenerateAndSwitchKeepEveryMessageAndTheChoiceAcrossAReopen) {
  add("u1", "user", "");
  answer("a1", "u1");
  add("u2", "user", "a1");
  answer("a2", "u2");
  EXPECT_EQ(shown(), (Ids{"u1", "a1", "u2", "a2"}));
  EXPECT_TRUE(versions().empty());

  // Edit the second question and answer it: the new version is shown.
  ASSERT_TRUE(store_->EditMessage("u2", message("u2b", "p1", "user", "better question")));
  answer("a2b", "u2b");
  EXPECT_EQ(shown(), (Ids{"u1", "a1", "u2b", "a2b"}));
  EXPECT_EQ(versions(), (std::vector<VersionSet>{{"u2b", {"u2", "u2b"}}}));

  // Back to the first version: its own answer follows, also after a restart.
  ASSERT_TRUE(store_->ChooseVersion("p1", "u2"));
  reopen();
  EXPECT_EQ(shown(), (Ids{"u1", "a1", "u2", "a2"}));

  // Regenerate the last answer there: a third branch point, the others as they were.
  ASSERT_TRUE(store_->RegenerateAnswer("p1", "a2", "a2c"));
  finish("a2c");
  EXPECT_EQ(shown(), (Ids{"u1", "a1", "u2", "a2c"}));
  EXPECT_EQ(versions(), (std::vector<VersionSet>{{"u2", {"u2", "u2b"}}, {"a2c", {"a2", "a2c"}}}));
  ASSERT_TRUE(store_->ChooseVersion("p1", "u2b"));
  EXPECT_EQ(shown(), (Ids{"u1", "a1", "u2b", "a2b"}));
  ASSERT_TRUE(store_->ChooseVersion("p1", "u2"));
  EXPECT_EQ(shown(), (Ids{"u1", "a1", "u2", "a2c"}));

  // A new question continues the shown path.
  add("u3", "user", "a2c");
  EXPECT_EQ(shown(), (Ids{"u1", "a1", "u2", "a2c", "u3"}));

  EXPECT_EQ(rawScalar("SELECT count(*) FROM conversations WHERE project_id = 'p1'"), "8");
  auto json = store_->GetMessagesJson("p1");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->text, codec::dump(codec::encode(*messageRows(store_->GetMessagesJson("p1")))));
}

TEST_F(VersionsTest, ConversationsFromBeforeVersionsCanBeEditedInTheMiddle) {
  // Stored by AddMessage, without parents, as every earlier release did.
  for (const char* id : {"u1", "a1", "u2", "a2"})
    ASSERT_TRUE(store_->AddMessage(message(id, "p1", id[0] == 'u' ? "user" : "assistant", id)));
  ASSERT_TRUE(store_->EditMessage("u1", message("u1b", "p1", "user", "again")));
  answer("a1b", "u1b");
  EXPECT_EQ(shown(), (Ids{"u1b", "a1b"}));
  ASSERT_TRUE(store_->ChooseVersion("p1", "u1"));
  EXPECT_EQ(shown(), (Ids{"u1", "a1", "u2", "a2"}));
}

TEST_F(VersionsTest, MissingMessagesAndParentsAreReportedOrShownNeverLost) {
  add("u1", "user", "");
  answer("a1", "u1");
  EXPECT_EQ(store_->ChooseVersion("p1", "nope").error().text(),
            "history: no message nope in this project");
  EXPECT_EQ(store_->EditMessage("nope", message("x", "p1", "user", "")).error().text(),
            "history: no message nope in this project");
  EXPECT_FALSE(store_->RegenerateAnswer("p1", "nope", "x"));
  // A regenerated answer whose turn stored nothing: the answer there is shown.
  ASSERT_TRUE(store_->RegenerateAnswer("p1", "a1", "a1-failed"));
  EXPECT_EQ(shown(), (Ids{"u1", "a1"}));
  // Another program removed the parent of a message: it shows after the path.
  rawExec(
      "INSERT INTO conversations (id, project_id, role, content) VALUES "
      "('orphan', 'p1', 'user', 'x');"
      "INSERT INTO message_parents VALUES ('orphan', 'p1', 'removed');");
  add("u2", "user", "a1");
  EXPECT_EQ(shown(), (Ids{"u1", "a1", "u2", "orphan"}));
}

TEST_F(VersionsTest, DeletingAProjectTakesItsVersionsAndSettings) {
  add("u1", "user", "");
  ASSERT_TRUE(store_->EditMessage("u1", message("u1b", "p1", "user", "b")));
  ASSERT_TRUE(store_->SetProjectInstructions("p1", "be brief"));
  ASSERT_TRUE(store_->DeleteProject("p1"));
  for (const char* table : {"message_parents", "version_choices", "project_settings"}) {
    const std::string sql = std::string("SELECT count(*) FROM ") + table;
    EXPECT_EQ(rawScalar(sql.c_str()), "0") << table;
  }
}

TEST_F(VersionsTest, AnUnnamedProjectTakesItsNameFromItsFirstUserMessageOnly) {
  ASSERT_TRUE(store_->CreateProject(project("blank", "")));
  ASSERT_TRUE(store_->CreateProject(project("typed", "My name")));
  for (const char* id : {"blank", "typed"}) {
    ASSERT_TRUE(store_->AddMessageAfter(
        message(std::string(id) + "-u1", id, "user", "\n  Set up a web server on host a1\nmore"),
        ""));
    ASSERT_TRUE(store_->AddMessageAfter(message(std::string(id) + "-u2", id, "user", "Later"),
                                        std::string(id) + "-u1"));
  }
  EXPECT_EQ(store_->GetProject("blank")->Name, "Set up a web server on host a1");
  EXPECT_EQ(store_->GetProject("typed")->Name, "My name");

  // Emptied by the user after it was named: a later message does not name it again.
  Project renamed = *store_->GetProject("blank");
  renamed.Name = "";
  ASSERT_TRUE(store_->UpdateProject(renamed));
  ASSERT_TRUE(store_->AddMessageAfter(message("blank-u3", "blank", "user", "Third"), "blank-u2"));
  EXPECT_EQ(store_->GetProject("blank")->Name, "");
}

TEST(AutoName, FirstLineCutAtAWordWithinFortyEightCharacters) {
  std::string accents;
  for (int i = 0; i < 47; ++i) accents += "\xc3\xa9";
  const std::pair<std::string, std::string> cases[] = {
      {"Short question", "Short question"},
      {"  \n\t\n  second line is the first with text  \nthird",
       "second line is the first with text"},
      {"   ", ""},
      {"", ""},
      // 48 characters exactly are kept whole.
      {std::string(48, 'x'), std::string(48, 'x')},
      {"Provision a Debian server with nginx, certbot and a firewall please",
       "Provision a Debian server with nginx, certbot"},
      // The word that ends at the 48th character is kept whole.
      {std::string(43, 'a') + " bcde fgh", std::string(43, 'a') + " bcde"},
      {std::string(60, 'y'), std::string(48, 'y')},
      // Characters, not bytes: 47 two-byte letters and a space before the next word.
      {accents + " next", accents},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(nameFromMessage(text), name) << text;
}

TEST_F(VersionsTest, InstructionsAndPinnedPathsAreKeptPerProjectWithinTheirLimits) {
  ASSERT_TRUE(store_->CreateProject(project("p2")));
  auto empty = store_->GetProjectSettings("p1");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, (ProjectSettings{"p1", "", {}}));

  ASSERT_TRUE(store_->SetProjectInstructions("p1", "Answer in French."));
  ASSERT_TRUE(store_->SetPinnedPaths("p1", {"/etc/nginx", " ", "/srv/app", "/etc/nginx"}));
  EXPECT_EQ(*store_->GetProjectSettings("p1"),
            (ProjectSettings{"p1", "Answer in French.", {"/etc/nginx", "/srv/app"}}));
  EXPECT_EQ(*store_->GetProjectSettings("p2"), (ProjectSettings{"p2", "", {}}));

  // The limit is on bytes: 64 KiB passes, one more is refused and the old text stays.
  ASSERT_TRUE(store_->SetProjectInstructions("p2", std::string(kMaxInstructionsBytes, 'i')));
  auto refused = store_->SetProjectInstructions("p1", std::string(1 << 20, 'i'));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "instructions are too long: 1048576 bytes, at most 65536");
  EXPECT_EQ(store_->GetProjectSettings("p1")->Instructions, "Answer in French.");
  EXPECT_EQ(store_->SetPinnedPaths("ghost", {"/"}).error().text(), "history: no project ghost");
}

std::string releaseAnswer(const Connection& db, const std::string& projectId) {
  auto stmt =
      Statement::prepare(db,
                         "SELECT id, project_id, phase, role, content, created_at "
                         "FROM conversations WHERE project_id = ? ORDER BY created_at, rowid");
  EXPECT_TRUE(stmt);
  EXPECT_TRUE(stmt->bind(projectId));
  std::vector<Message> rows;
  while (stmt->step().value_or(false)) {
    Message& m = rows.emplace_back();
    std::string* columns[] = {&m.ID, &m.ProjectID, &m.Phase, &m.Role, &m.Content, &m.CreatedAt};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(stmt->readText(i, *columns[i]));
  }
  return rows.empty() ? "null" : codec::dump(codec::encode(rows));
}

// A file as the release before versions made it (its schema steps, its operations), with
// messages of equal seconds, another program's rows and odd texts.
TEST(UneditedConversations, ReadExactlyAsTheReleaseBeforeVersionsReadThem) {
  calyra::testing::TempHome home;
  const fs::path path = home.dataDir() / "history.db";
  const std::vector<Migration> release = {builtInMigrations().front()};
  std::map<std::string, std::string> before;
  {
    auto store = OpenDB(path.string(), release);
    ASSERT_TRUE(store) << store.error().text();
    Project p;
    p.ID = "p1";
    p.Name = "demo";
    ASSERT_TRUE((*store)->CreateProject(p));
    p.ID = "p2";
    ASSERT_TRUE((*store)->CreateProject(p));
    Connection raw = *Connection::open(path.string());
    ASSERT_TRUE(
        raw.exec("INSERT INTO conversations VALUES ('old2', 'p1', '', 'assistant', 'b', "
                 "'2024-01-01 00:00:02');"
                 "INSERT INTO conversations VALUES ('old1', 'p1', 'x', 'user', 'a\"\\\n\xff', "
                 "'2024-01-01 00:00:01');"));
    for (const char* id : {"n1", "n2", "n3", "n4"}) {
      Message m;
      m.ID = id;
      m.ProjectID = id[1] == '4' ? "p2" : "p1";
      m.Role = "user";
      m.Content = std::string("same second ") + id;
      ASSERT_TRUE((*store)->AddMessage(m));
    }
    ASSERT_TRUE((*store)->Close());
    // What that release answered: its query, its rows in its order, as the page receives them.
    for (const char* id : {"p1", "p2"}) before[id] = releaseAnswer(raw, id);
  }
  auto store = OpenDB(path.string());
  ASSERT_TRUE(store) << store.error().text();
  // Versions made in another project change nothing here.
  ASSERT_TRUE((*store)->EditMessage("n4", [] {
    Message m;
    m.ID = "n4b";
    m.ProjectID = "p2";
    m.Role = "user";
    m.Content = "edited";
    return m;
  }()));
  auto json = (*store)->GetMessagesJson("p1");
  ASSERT_TRUE(json) << json.error().text();
  EXPECT_EQ(json->text, before["p1"]);
  EXPECT_EQ(codec::dump(codec::encode(*messageRows((*store)->GetMessagesJson("p1")))),
            before["p1"]);
  EXPECT_NE((*store)->GetMessagesJson("p2")->text, before["p2"]);
  EXPECT_TRUE((*store)->GetVersions("p1")->empty());
}

}  // namespace
}  // namespace calyra::history
