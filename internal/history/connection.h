#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "internal/errors/error.h"
#include "internal/handles/unique_handle.h"

struct sqlite3;
struct sqlite3_stmt;

namespace calyra::history {

// What every operation of a closed store fails with.
inline constexpr const char* kClosed = "sql: database is closed";

namespace sqlite_detail {
// sqlite3_close_v2 and sqlite3_finalize, kept out of this header.
void closeConnection(sqlite3* db);
void finalizeStatement(sqlite3_stmt* stmt);
}  // namespace sqlite_detail

// Owns one SQLite connection and closes it when it goes. Move-only. Not locked: the owner
// serialises every use.
class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}

  // Opens (creating if needed) the database file; nothing is read from it yet.
  static Result<Connection> open(const std::string& path);

  sqlite3* get() const { return db_.get(); }
  explicit operator bool() const { return bool(db_); }

  // Runs a script of statements without parameters.
  Status exec(const char* sql);
  // Closes now and reports the close's error; the connection is empty afterwards.
  Status close();
  // The connection's last error, as SQLite words it.
  Error lastError() const;

 private:
  // Closed with sqlite3_close_v2, which defers the close until every statement is finalised.
  UniqueHandle<sqlite3*, sqlite_detail::closeConnection> db_;
};

// Owns one prepared statement. Move-only; used by one thread at a time, under the connection's
// owner's lock.
class Statement {
 public:
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) = delete;

  static Result<Statement> prepare(const Connection& db, const char* sql);
  sqlite3_stmt* get() const { return stmt_.get(); }

  // Binds values to the parameters 1, 2, ... in order: texts, numbers, or either as optional
  // (absent binds NULL). Texts must outlive the statement's steps.
  template <class... Values>
  Status bind(const Values&... values) {
    int index = 0;
    Status status;
    ((status = status ? bindValue(++index, values) : status), ...);
    return status;
  }

  // True while a row is there to read, false once done.
  Result<bool> step();
  // Runs a statement that returns no rows.
  Status run();
  // Column `index` of the current row as text; NULL is an error.
  Result<std::string> text(int index) const;
  // The same into `out`, whose buffer is reused.
  Status readText(int index, std::string& out) const;
  // The same as a view of SQLite's own buffer, valid until the next step.
  Status readView(int index, std::string_view& out) const;
  // Column `index` as a number or a text that may be NULL.
  std::optional<std::int64_t> optionalNumber(int index) const;
  Result<std::optional<std::string>> optionalText(int index) const;

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Status bindText(int index, const std::string& value);
  Status bindValue(int index, const std::string& value) { return bindText(index, value); }
  Status bindValue(int index, std::int64_t value);
  Status bindValue(int index, const std::optional<std::string>& value);
  Status bindValue(int index, const std::optional<std::int64_t>& value);
  Status bindNull(int index);

  sqlite3* db_;
  UniqueHandle<sqlite3_stmt*, sqlite_detail::finalizeStatement> stmt_;
};

// Prepares `sql`, binds `values` and runs it to the end.
template <class... Values>
Status execute(const Connection& db, const char* sql, const Values&... values) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return fail(stmt.error());
  if (auto bound = stmt->bind(values...); !bound) return bound;
  return stmt->run();
}

}  // namespace calyra::history
