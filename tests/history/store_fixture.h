#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "internal/history/connection.h"
#include "internal/history/sqlite.h"
#include "tests/support/temp_home.h"

namespace calyra::history {

// A store opened in a temporary home, and a second, raw connection to the same file that
// plays "another program" writing or inspecting it.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = OpenDB(dbPath());
    ASSERT_TRUE(store) << store.error().text();
    store_ = std::move(*store);
    auto raw = Connection::open(dbPath());
    ASSERT_TRUE(raw) << raw.error().text();
    raw_ = std::move(*raw);
    // As any program reading a live database does: a read that meets the store's write lock (or
    // its WAL being checkpointed) waits for it instead of failing at once with "database is
    // locked".
    rawExec("PRAGMA busy_timeout = 5000");
  }

  std::filesystem::path dbPath() const { return home_.dataDir() / "history.db"; }

  // Runs SQL on the raw connection.
  void rawExec(const char* sql) {
    auto done = raw_.exec(sql);
    ASSERT_TRUE(done) << done.error().text();
  }
  // The first column of the first row, or "<none>".
  std::string rawScalar(const char* sql) {
    auto stmt = Statement::prepare(raw_, sql);
    EXPECT_TRUE(stmt) << stmt.error().text();
    if (!stmt) return "<error>";
    auto row = stmt->step();
    if (!row || !*row) return "<none>";
    auto text = stmt->text(0);
    return text ? *text : "<null>";
  }

  static Project project(std::string id, std::string name = "demo") {
    Project p;
    p.ID = std::move(id);
    p.Name = std::move(name);
    p.Tagline = "a tagline";
    p.Path = "/home/u/demo";
    p.Provider = "claude";
    p.Model = "claude-sonnet";
    return p;
  }
  static Message message(std::string id, std::string projectId, std::string role,
                         std::string content) {
    Message m;
    m.ID = std::move(id);
    m.ProjectID = std::move(projectId);
    m.Role = std::move(role);
    m.Content = std::move(content);
    return m;
  }

  calyra::testing::TempHome home_;
  std::unique_ptr<Store> store_;
  Connection raw_;
};

}  // namespace calyra::history
