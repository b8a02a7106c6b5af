#include "internal/history/search_queue.h"

#include <sqlite3.h>

#include "internal/history/transaction.h"

namespace calyra::history {

namespace {

// The message triggers are replaced; the project-name ones stay as they are, since projects are
// written rarely and their names are short.
constexpr const char* kQueue = R"sql(
CREATE TABLE search_queue (message_rowid INTEGER PRIMARY KEY);

DROP TRIGGER IF EXISTS conversations_search_insert;
DROP TRIGGER IF EXISTS conversations_search_delete;
DROP TRIGGER IF EXISTS conversations_search_update;

CREATE TRIGGER conversations_search_insert AFTER INSERT ON conversations BEGIN
  INSERT OR IGNORE INTO search_queue (message_rowid) VALUES (new.rowid);
END;
CREATE TRIGGER conversations_search_delete AFTER DELETE ON conversations BEGIN
  INSERT INTO message_search (message_search, rowid, content)
    SELECT 'delete', old.rowid, old.content
    WHERE NOT EXISTS (SELECT 1 FROM search_queue WHERE message_rowid = old.rowid);
  DELETE FROM search_queue WHERE message_rowid = old.rowid;
END;
CREATE TRIGGER conversations_search_update AFTER UPDATE ON conversations
  WHEN old.content IS NOT new.content OR old.rowid IS NOT new.rowid BEGIN
  INSERT INTO message_search (message_search, rowid, content)
    SELECT 'delete', old.rowid, old.content
    WHERE NOT EXISTS (SELECT 1 FROM search_queue WHERE message_rowid = old.rowid);
  DELETE FROM search_queue WHERE message_rowid = old.rowid;
  INSERT OR IGNORE INTO search_queue (message_rowid) VALUES (new.rowid);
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
  // Most calls find the queue empty: that costs one read and no write transaction.
  auto queued = readCount(db, "SELECT count(*) FROM search_queue");
  if (!queued) return fail(queued.error());
  if (*queued == 0) return std::int64_t{0};
  Status indexed = inTransaction(db, [&]() -> Status {
    auto last = Statement::prepare(db,
                                   "SELECT max(message_rowid) FROM (SELECT message_rowid FROM "
                                   "search_queue ORDER BY message_rowid LIMIT ?)");
    if (!last) return fail(last.error());
    if (auto bound = last->bind(maxRows); !bound) return bound;
    if (auto row = last->step(); !row) return fail(row.error());
    const std::int64_t upTo = sqlite3_column_int64(last->get(), 0);
    if (Status s = execute(db,
                           "INSERT INTO message_search (rowid, content) "
                           "SELECT c.rowid, c.content FROM search_queue q "
                           "JOIN conversations c ON c.rowid = q.message_rowid "
                           "WHERE q.message_rowid <= ?",
                           upTo);
        !s)
      return s;
    return execute(db, "DELETE FROM search_queue WHERE message_rowid <= ?", upTo);
  });
  if (!indexed) return fail(indexed.error());
  return readCount(db, "SELECT count(*) FROM search_queue");
}

}  // namespace calyra::history
