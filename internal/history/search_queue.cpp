#include "internal/history/search_queue.h"

#include <sqlite3.h>

#include "internal/history/transaction.h"

namespace calyra::history {

namespace {

// The message triggers are replaced; the project-name ones stay as they are, since projects are
// written rarely and their names are short. Every message stored so far is in the index (the
// index's own step filled it), so the mark starts at the last row.
//
// Adding a message needs no trigger at all. conversations has no INTEGER PRIMARY KEY and no
// AUTOINCREMENT, so a new row takes the last row id plus one (SQLite picks one at random only
// once a row holds the largest row id there is, which none of our writes ever gives), and the
// mark is never above the last row id: a delete, or a changed row id, lowers it to the last row
// that remains. A new row therefore always lands above the mark, to be taken in later. An insert
// without triggers costs what it costs without the index; with one, even a trigger whose WHEN is
// false, every insert compiles the trigger's program when it is prepared.
constexpr const char* kQueue = R"sql(
CREATE TABLE search_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  indexed_upto INTEGER NOT NULL
);
INSERT INTO search_state (id, indexed_upto) SELECT 1, coalesce(max(rowid), 0) FROM conversations;

DROP TRIGGER IF EXISTS conversations_search_insert;
DROP TRIGGER IF EXISTS conversations_search_delete;
DROP TRIGGER IF EXISTS conversations_search_update;

CREATE TRIGGER conversations_search_delete AFTER DELETE ON conversations BEGIN
  INSERT INTO message_search (message_search, rowid, content)
    SELECT 'delete', old.rowid, old.content
    WHERE old.rowid <= (SELECT indexed_upto FROM search_state);
  UPDATE search_state SET indexed_upto = coalesce((SELECT max(rowid) FROM conversations), 0)
    WHERE indexed_upto > coalesce((SELECT max(rowid) FROM conversations), 0);
END;
CREATE TRIGGER conversations_search_update AFTER UPDATE ON conversations
  WHEN old.content IS NOT new.content OR old.rowid IS NOT new.rowid BEGIN
  INSERT INTO message_search (message_search, rowid, content)
    SELECT 'delete', old.rowid, old.content
    WHERE old.rowid <= (SELECT indexed_upto FROM search_state);
  INSERT INTO message_search (rowid, content)
    SELECT new.rowid, new.content WHERE new.rowid <= (SELECT indexed_upto FROM search_state);
  UPDATE search_state SET indexed_upto = coalesce((SELECT max(rowid) FROM conversations), 0)
    WHERE indexed_upto > coalesce((SELECT max(rowid) FROM conversations), 0);
END;
)sql";

Result<std::int64_t> readCount(const Connection& db, const char* sql) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  return *row ? sqlite3_column_int64(stmt->get(), 0) : 0;
}

}  // namespace

Migration searchQueueMigration(int version) {
  return {version, [](Connection& db) { return db.exec(kQueue); }};
}

Result<std::int64_t> indexQueued(Connection& db, std::int64_t maxRows) {
  constexpr const char* kLeft =
      "SELECT count(*) FROM conversations "
      "WHERE rowid > (SELECT indexed_upto FROM search_state)";
  // Most calls find nothing past the mark: one read of a row range, no write transaction.
  auto left = readCount(db, kLeft);
  if (!left) return fail(left.error());
  if (*left == 0) return std::int64_t{0};
  Status indexed = inTransaction(db, [&]() -> Status {
    auto last = Statement::prepare(db,
                                   "SELECT max(rowid), (SELECT indexed_upto FROM search_state) "
                                   "FROM (SELECT rowid FROM conversations "
                                   "WHERE rowid > (SELECT indexed_upto FROM search_state) "
                                   "ORDER BY rowid LIMIT ?)");
    if (!last) return fail(last.error());
    if (auto bound = last->bind(maxRows); !bound) return bound;
    auto row = last->step();
    if (!row) return fail(row.error());
    // Another connection took them in meanwhile.
    if (!*row || sqlite3_column_type(last->get(), 0) == SQLITE_NULL) return {};
    const std::int64_t upTo = sqlite3_column_int64(last->get(), 0);
    // A damaged table can give rows out of order: the mark would never move on.
    if (upTo <= sqlite3_column_int64(last->get(), 1)) return fail(sqlite3_errstr(SQLITE_CORRUPT));
    if (Status s = execute(db,
                           "INSERT INTO message_search (rowid, content) SELECT rowid, content "
                           "FROM conversations WHERE rowid > (SELECT indexed_upto FROM "
                           "search_state) AND rowid <= ?",
                           upTo);
        !s)
      return s;
    return execute(db, "UPDATE search_state SET indexed_upto = ?", upTo);
  });
  if (!indexed) return fail(indexed.error());
  return readCount(db, kLeft);
}

}  // namespace calyra::history
