/*
 * Builds the full-text index as one migration step and fills it from the rows already stored. One
 * script makes the FTS5 tables and triggers and indexes the project names at once; the messages
 * follow in batches of row ids, so that a long fill can report how far it is. The callback reaches
 * that loop through a thread-local pointer set by a scope object, because a step's function
 * receives only the connection.
 */
#include "internal/history/search_index.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace calyra::history {

namespace {

// Points into the live scope's progress_; null means that nobody is told. The scope must therefore
// be made on the thread that runs the migration.
thread_local const IndexProgress* currentProgress = nullptr;

// The index keeps no text of its own, so each 'delete' row must pass the old values exactly as
// they were indexed, or stale words stay behind. Only project_search is rebuilt here;
// message_search starts empty.
constexpr const char* kTables = R"sql(
CREATE VIRTUAL TABLE message_search USING fts5(
  content, content = 'conversations', content_rowid = 'rowid',
  tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3');
CREATE VIRTUAL TABLE project_search USING fts5(
  name, content = 'projects', content_rowid = 'rowid',
  tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3');

CREATE TRIGGER conversations_search_insert AFTER INSERT ON conversations BEGIN
  INSERT INTO message_search (rowid, content) VALUES (new.rowid, new.content);
END;
CREATE TRIGGER conversations_search_delete AFTER DELETE ON conversations BEGIN
  INSERT INTO message_search (message_search, rowid, content)
    VALUES ('delete', old.rowid, old.content);
END;
CREATE TRIGGER conversations_search_update AFTER UPDATE ON conversations BEGIN
  INSERT INTO message_search (message_search, rowid, content)
    VALUES ('delete', old.rowid, old.content);
  INSERT INTO message_search (rowid, content) VALUES (new.rowid, new.content);
END;

CREATE TRIGGER projects_search_insert AFTER INSERT ON projects BEGIN
  INSERT INTO project_search (rowid, name) VALUES (new.rowid, new.name);
END;
CREATE TRIGGER projects_search_delete AFTER DELETE ON projects BEGIN
  INSERT INTO project_search (project_search, rowid, name) VALUES ('delete', old.rowid, old.name);
END;
CREATE TRIGGER projects_search_update AFTER UPDATE OF name ON projects BEGIN
  INSERT INTO project_search (project_search, rowid, name) VALUES ('delete', old.rowid, old.name);
  INSERT INTO project_search (rowid, name) VALUES (new.rowid, new.name);
END;

INSERT INTO project_search (project_search) VALUES ('rebuild');
)sql";

Result<std::int64_t> countMessages(const Connection& db) {
  auto stmt = Statement::prepare(db, "SELECT count(*) FROM conversations");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  return *row ? sqlite3_column_int64(stmt->get(), 0) : 0;
}

// Indexes the messages already stored, a batch at a time in rowid order, reporting each batch.
Status indexExistingMessages(Connection& db) {
  auto total = countMessages(db);
  if (!total) return fail(total.error());
  // With row ids 1 to 4500 and batches of 2000, the upper bounds are 2000, 4000 and 4500. The next
  // call still gives one row, with a count of 0, which ends the loop.
  auto nextBatch = Statement::prepare(
      db,
      "SELECT max(rowid), count(*) FROM "
      "(SELECT rowid FROM conversations WHERE rowid > ? ORDER BY rowid LIMIT ?)");
  if (!nextBatch) return fail(nextBatch.error());
  auto insert = Statement::prepare(db,
                                   "INSERT INTO message_search (rowid, content) "
                                   "SELECT rowid, content FROM conversations "
                                   "WHERE rowid > ? AND rowid <= ?");
  if (!insert) return fail(insert.error());
  std::int64_t done = 0;
  // Row ids can be negative, so the walk does not start at 0.
  std::int64_t after = INT64_MIN;
  for (;;) {
    // SQLite refuses new bindings on a statement that was stepped and not reset.
    sqlite3_reset(nextBatch->get());
    if (auto bound = nextBatch->bind(after, kIndexBatchRows); !bound) return bound;
    auto row = nextBatch->step();
    if (!row) return fail(row.error());
    const std::int64_t rows = *row ? sqlite3_column_int64(nextBatch->get(), 1) : 0;
    if (rows == 0) return {};
    const std::int64_t last = sqlite3_column_int64(nextBatch->get(), 0);
    // A damaged table can give rows out of order, and the walk would never move on.
    if (last <= after) return fail(sqlite3_errstr(SQLITE_CORRUPT));
    sqlite3_reset(insert->get());
    if (auto bound = insert->bind(after, last); !bound) return bound;
    if (auto ran = insert->run(); !ran) return ran;
    done += rows;
    after = last;
    if (currentProgress) (*currentProgress)(done, std::max(done, *total));
  }
}

}  // namespace

Migration searchIndexMigration(int version) {
  return {version, [](Connection& db) -> Status {
            // The tables must exist before the fill, whose insert is prepared against
            // message_search.
            if (auto made = db.exec(kTables); !made) return made;
            return indexExistingMessages(db);
          }};
}

IndexProgressScope::IndexProgressScope(IndexProgress progress) : progress_(std::move(progress)) {
  // Takes the member's address, since the parameter has been moved from.
  if (progress_) currentProgress = &progress_;
}

IndexProgressScope::~IndexProgressScope() {
  if (currentProgress == &progress_) currentProgress = nullptr;
}

}  // namespace calyra::history
