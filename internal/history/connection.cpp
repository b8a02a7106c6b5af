/*
 * Wraps SQLite's C calls so that handles free themselves and failures come back as Result or
 * Status values. A statement is prepared on an open Connection, bound, stepped, and then read
 * column by column. It keeps the raw connection pointer to fetch error texts, so the connection
 * must stay open while the statement is in use. Those texts are fetched right after the failing
 * call, because a later call on the same connection may replace them.
 */
#include "internal/history/connection.h"

#include <sqlite3.h>

namespace calyra::history {

namespace sqlite_detail {
void closeConnection(sqlite3* db) {
  sqlite3_close_v2(db);
}
void finalizeStatement(sqlite3_stmt* stmt) {
  sqlite3_finalize(stmt);
}
}  // namespace sqlite_detail

Result<Connection> Connection::open(const std::string& path) {
  sqlite3* raw = nullptr;
  // No SQLite mutex: the Store's own lock serialises every use of the connection.
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite can hand back a connection even when opening fails, so it is owned before rc is checked
  // and the error path closes it. Without one, the text has to come from the code alone.
  Connection db(raw);
  if (rc != SQLITE_OK) {
    if (!raw) return fail(sqlite3_errstr(rc));
    return fail(db.lastError());
  }
  return db;
}

Status Connection::exec(const char* sql) {
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail(lastError());
  return {};
}

Status Connection::close() {
  // Giving up ownership first keeps the destructor from closing it again; a second close() finds
  // null and succeeds.
  sqlite3* db = db_.release();
  if (db && sqlite3_close(db) != SQLITE_OK) {
    Error e(sqlite3_errmsg(db));
    // A connection that refused to close (statements still open) is closed once they are done.
    sqlite3_close_v2(db);
    return fail(e);
  }
  return {};
}

Error Connection::lastError() const {
  return Error(sqlite3_errmsg(db_.get()));
}

Result<Statement> Statement::prepare(const Connection& db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql, -1, &stmt, nullptr) != SQLITE_OK) {
    // After a failed prepare stmt is null and finalizing it does nothing, so the error text is
    // still there for lastError.
    sqlite3_finalize(stmt);
    return fail(db.lastError());
  }
  return Statement(db.get(), stmt);
}

// SQLITE_STATIC makes SQLite keep the pointer instead of copying the bytes. An empty string is
// bound as empty text, not as NULL.
Status Statement::bindText(int index, const std::string& value) {
  if (sqlite3_bind_text64(stmt_.get(), index, value.data(), value.size(), SQLITE_STATIC,
                          SQLITE_UTF8) != SQLITE_OK)
    return fail(sqlite3_errmsg(db_));
  return {};
}

Status Statement::bindValue(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK) return fail(sqlite3_errmsg(db_));
  return {};
}

Status Statement::bindValue(int index, const std::optional<std::string>& value) {
  return value ? bindText(index, *value) : bindNull(index);
}

Status Statement::bindValue(int index, const std::optional<std::int64_t>& value) {
  return value ? bindValue(index, *value) : bindNull(index);
}

Status Statement::bindNull(int index) {
  if (sqlite3_bind_null(stmt_.get(), index) != SQLITE_OK) return fail(sqlite3_errmsg(db_));
  return {};
}

// NULL is tested first because sqlite3_column_int64 would turn it into 0.
std::optional<std::int64_t> Statement::optionalNumber(int index) const {
  if (sqlite3_column_type(stmt_.get(), index) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(stmt_.get(), index);
}

Result<std::optional<std::string>> Statement::optionalText(int index) const {
  if (sqlite3_column_type(stmt_.get(), index) == SQLITE_NULL) return std::nullopt;
  auto read = text(index);
  if (!read) return fail(read.error());
  return std::optional<std::string>(std::move(*read));
}

Result<bool> Statement::step() {
  switch (sqlite3_step(stmt_.get())) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      return fail(sqlite3_errmsg(db_));
  }
}

// One step carries a statement without rows to its end. A row, should one come, counts as success
// and is not read.
Status Statement::run() {
  auto row = step();
  if (!row) return fail(row.error());
  return {};
}

Result<std::string> Statement::text(int index) const {
  std::string out;
  if (auto read = readText(index, out); !read) return fail(read.error());
  return out;
}

// Copies the view out of SQLite's buffer, so `out` outlasts the next step; on failure it is left
// as it was.
Status Statement::readText(int index, std::string& out) const {
  std::string_view view;
  if (auto read = readView(index, view); !read) return read;
  out.assign(view);
  return {};
}

Status Statement::readView(int index, std::string_view& out) const {
  if (sqlite3_column_type(stmt_.get(), index) == SQLITE_NULL)
    return fail(std::string("sql: NULL in column \"") + sqlite3_column_name(stmt_.get(), index) +
                "\" cannot be read as text");
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), index));
  // After sqlite3_column_text, as the text conversion may change the size.
  const int size = sqlite3_column_bytes(stmt_.get(), index);
  if (!bytes) {
    if (sqlite3_errcode(db_) == SQLITE_NOMEM) return fail(sqlite3_errmsg(db_));
    out = {};  // a zero-length blob has no pointer
    return {};
  }
  out = std::string_view(bytes, static_cast<std::size_t>(size));
  return {};
}

}  // namespace calyra::history
