#include "internal/history/sqlite.h"

#include <sqlite3.h>

#include <filesystem>
#include <limits>
#include <tuple>

#include "internal/fsys/dirs.h"
#include "internal/history/json_rows.h"
#include "internal/history/schema.h"
#include "internal/history/transaction.h"

namespace calyra::history {
namespace fs = std::filesystem;

namespace {

// How long SQLite keeps retrying when another connection holds a lock it needs, here five seconds,
// before the statement fails as busy.
constexpr int kBusyTimeoutMs = 5000;

const char* const kNoRows = "sql: no rows in result set";

// Columns are paired with Project's fields by position, not by name, so a column moved or added
// here needs the same change in the record's field list.
const char* const kListProjectsSql =
    "SELECT id, name, tagline, path, provider, model, created_at, updated_at "
    "FROM projects ORDER BY updated_at DESC, rowid DESC";
const char* const kCountProjectsSql = "SELECT count(*) FROM projects";
// The same order that loadTree and shownPath use, so both ways of listing a project agree on what
// stored order is.
const char* const kGetMessagesSql =
    "SELECT id, project_id, phase, role, content, created_at "
    "FROM conversations WHERE project_id = ? ORDER BY created_at, rowid";
const char* const kCountMessagesSql = "SELECT count(*) FROM conversations WHERE project_id = ?";

// Reads the current row into `record`, one column per field in declared order.
template <class Record>
Status readRow(const Statement& stmt, Record& record) {
  Status status;
  int column = 0;
  // The fold visits the fields from left to right. Once a read fails, the remaining fields are
  // skipped and column stays put, so the first error is the one returned. The null pointer has no
  // record behind it; it only tells jsonFields the type.
  std::apply(
      [&](const auto&... f) {
        ((status = status ? stmt.readText(column++, record.*(f.member)) : status), ...);
      },
      jsonFields(static_cast<const Record*>(nullptr)));
  return status;
}

// Gives the whole list or an error: a failure halfway drops the rows already read. `expected` only
// reserves room, so a wrong number does not change the result.
template <class Record>
Result<std::vector<Record>> readAll(Statement& stmt, std::size_t expected) {
  std::vector<Record> rows;
  rows.reserve(expected);
  for (;;) {
    auto more = stmt.step();
    if (!more) return fail(more.error());
    if (!*more) return rows;
    // Read in place: each column is copied once, from SQLite's buffer into its field.
    if (auto read = readRow(stmt, rows.emplace_back()); !read) return fail(read.error());
  }
}

// The number `sql` (a SELECT count(*)) gives for `args`; 0 when it cannot be read. Only a size
// to reserve: a long list is then read into one array instead of being moved as it grows.
template <class... Texts>
std::size_t countRows(const Connection& db, const char* sql, const Texts&... args) {
  // Errors are swallowed on purpose, as the list query that follows reports its own. Count and
  // list are separate statements, so another process may write between them; the number must stay
  // a hint and never become a loop bound.
  auto stmt = Statement::prepare(db, sql);
  if (!stmt || !stmt->bind(args...) || !stmt->step().value_or(false)) return 0;
  return static_cast<std::size_t>(sqlite3_column_int64(stmt->get(), 0));
}

// As query, but the rows go straight into their list's JSON text.
template <class Record, class... Texts>
Result<codec::EncodedJson> queryJson(const Connection& db, std::size_t expected, const char* sql,
                                     const Texts&... args) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return fail(stmt.error());
  if (auto bound = stmt->bind(args...); !bound) return fail(bound.error());
  // Built on the first call and then shared, since the keys depend on the record type alone.
  static const std::vector<std::string_view> keys = columnKeys<Record>();
  return writeRows(*stmt, keys, expected);
}

// Prepares `sql`, binds `args` and reads every row; `expected` rows are made room for.
template <class Record, class... Texts>
Result<std::vector<Record>> query(const Connection& db, std::size_t expected, const char* sql,
                                  const Texts&... args) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return fail(stmt.error());
  if (auto bound = stmt->bind(args...); !bound) return fail(bound.error());
  return readAll<Record>(*stmt, expected);
}

}  // namespace

Result<std::unique_ptr<Store>> OpenDB(const std::string& path) {
  return OpenDB(path, builtInMigrations());
}

Result<std::unique_ptr<Store>> OpenDB(const std::string& path,
                                      const std::vector<Migration>& steps) {
  // SQLite creates a missing database file but not the directories above it, so this has to come
  // before the open. The directory must be writable too, because SQLite puts its journal files
  // beside the database.
  if (auto made = fsys::makeDirs(fs::path(path).parent_path(), 0700); !made)
    return fail("history: create dir", made.error());
  // SQLite opens a file it may not write read-only without a word, and every later write would
  // fail: a store that cannot be written is refused here, naming the file.
  for (const fs::path& needed : {fs::path(path).parent_path(), fs::path(path)})
    if (auto writable = fsys::requireWritable(needed); !writable)
      return fail("history: open db", writable.error());
  auto db = Connection::open(path);
  if (!db) return fail("history: open db", db.error());
  // Set before the upgrade, whose reads and BEGIN IMMEDIATE may already meet a lock held by
  // another process.
  sqlite3_busy_timeout(db->get(), kBusyTimeoutMs);
  // The first statements read the file: an unusable file fails here, with SQLite's own words.
  if (auto upgraded = upgradeSchema(*db, fs::path(path).parent_path() / "backups", steps);
      !upgraded)
    return fail(upgraded.error());
  // Comes after the upgrade, so a file that upgradeSchema refuses, such as one with a newer
  // schema, never has this statement run on it.
  if (auto journal = db->exec(kJournalSql); !journal) return fail(journal.error());
  // Functions added to SQLite belong to the connection and not to the file, so they are registered
  // at every opening.
  if (auto search = registerSearchFunctions(*db); !search) return fail(search.error());
  // The constructor is private and open only to this friend, which rules out std::make_unique.
  return std::unique_ptr<Store>(new Store(std::move(*db)));
}

Store::Store(Connection db)
    : db_(std::move(db)), indexer_(std::make_unique<BackgroundIndexer>(mutex_, db_)) {
  sqlite3_commit_hook(
      db_.get(),
      [](void* indexer) {
        static_cast<BackgroundIndexer*>(indexer)->poke();
        return 0;
      },
      indexer_.get());
  // Messages queued when the store was last closed are indexed at the first pause.
  indexer_->poke();
}

Store::~Store() {
  stopIndexing();
}

void Store::stopIndexing() {
  indexer_->stop();
  std::lock_guard lock(mutex_);
  if (db_) sqlite3_commit_hook(db_.get(), nullptr, nullptr);
}

// Timestamps carried by `p` are not stored: the INSERT leaves created_at and updated_at to the
// table's definition.
Status Store::CreateProject(const Project& p) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  return execute(db_,
                 "INSERT INTO projects (id, name, tagline, path, provider, model) "
                 "VALUES (?, ?, ?, ?, ?, ?)",
                 p.ID, p.Name, p.Tagline, p.Path, p.Provider, p.Model);
}

// Overwrites all five columns, so `p` must be the complete record: a field left empty empties the
// stored one. The new updated_at also moves the project up in ListProjectsJson.
Status Store::UpdateProject(const Project& p) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  return execute(db_,
                 "UPDATE projects SET name = ?, tagline = ?, path = ?, provider = ?, model = ?, "
                 "updated_at = datetime('now') WHERE id = ?",
                 p.Name, p.Tagline, p.Path, p.Provider, p.Model, p.ID);
}

Status Store::DeleteProject(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  return inTransaction(db_, [&]() -> Status {
    // sqlite3_changes counts the rows of the latest finished statement, without those changed by
    // triggers, so it has to be read before any other delete runs.
    Status status = execute(db_, "DELETE FROM projects WHERE id = ?", id);
    // Messages go only with their project: an identifier without a project removes nothing.
    if (!status || sqlite3_changes(db_.get()) == 0) return status;
    // Details are found through the project's messages, so they must go while those rows still
    // exist.
    status = execute(db_,
                     "DELETE FROM message_details WHERE message_id IN "
                     "(SELECT id FROM conversations WHERE project_id = ?)",
                     id);
    // Each further delete runs only while the status is good. A failure reaches the return below,
    // and inTransaction then brings back everything, the project row included.
    if (status) status = execute(db_, "DELETE FROM conversations WHERE project_id = ?", id);
    if (status) status = execute(db_, "DELETE FROM drafts WHERE project_id = ?", id);
    for (const char* sql : {"DELETE FROM message_parents WHERE project_id = ?",
                            "DELETE FROM version_choices WHERE project_id = ?",
                            "DELETE FROM project_settings WHERE project_id = ?"})
      if (status) status = execute(db_, sql, id);
    return status;
  });
}

Result<codec::EncodedJson> Store::ListProjectsJson() {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  return queryJson<Project>(db_, countRows(db_, kCountProjectsSql), kListProjectsSql);
}

Result<Project> Store::GetProject(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  auto rows = query<Project>(db_, 1,
                             "SELECT id, name, tagline, path, provider, model, created_at, "
                             "updated_at FROM projects WHERE id = ?",
                             id);
  if (!rows) return fail(rows.error());
  // A query without matches is an empty list and no failure, so the missing project is turned into
  // an error here.
  if (rows->empty()) return fail(kNoRows);
  return std::move(rows->front());
}

// Stores no parent for the message, so the version tree takes it as following the one stored just
// before it.
Status Store::AddMessage(const Message& m) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  return execute(db_,
                 "INSERT INTO conversations (id, project_id, phase, role, content) "
                 "VALUES (?, ?, ?, ?, ?)",
                 m.ID, m.ProjectID, m.Phase, m.Role, m.Content);
}

Result<codec::EncodedJson> Store::GetMessagesJson(const std::string& projectId) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  // Runs under the lock already held; std::mutex is not recursive, so shownPath must not lock
  // again. No path means that the project has no version choices, and the rows are then written
  // straight from the query below.
  auto path = shownPath(projectId);
  if (!path) return fail(path.error());
  if (*path) {
    if ((*path)->empty()) return codec::EncodedJson{"null"};
    codec::EncodedJson json;
    codec::writeJson(json.text, **path);
    return json;
  }
  return queryJson<Message>(db_, countRows(db_, kCountMessagesSql, projectId), kGetMessagesSql,
                            projectId);
}

Result<std::vector<SearchHit>> Store::SearchMessages(const std::string& text, std::int64_t limit,
                                                     const std::string& projectId) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  // Queued messages join the index first, so that a search finds every message written. Should
  // that fail (a full disk, say), the search still answers from the index as it is.
  (void)indexer_->catchUp(std::numeric_limits<std::int64_t>::max());
  return searchIndex(db_, text, limit, projectId);
}

// A row that collides on a unique key is replaced as a whole, which renews the display name and
// the cache time.
Status Store::UpsertProviderModel(const std::string& provider, const std::string& modelId,
                                  const std::string& displayName) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  return execute(db_,
                 "INSERT OR REPLACE INTO provider_models (provider, model_id, display_name, "
                 "cached_at) VALUES (?, ?, ?, datetime('now'))",
                 provider, modelId, displayName);
}

Result<std::vector<ProviderModel>> Store::ListCachedModels(const std::string& provider) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  // The 0 reserves nothing: no count is run for this list, which simply grows as it is read.
  return query<ProviderModel>(db_, 0,
                              "SELECT provider, model_id, display_name FROM provider_models "
                              "WHERE provider = ? ORDER BY model_id",
                              provider);
}

Status Store::Close() {
  stopIndexing();
  std::lock_guard lock(mutex_);
  return db_.close();
}

}  // namespace calyra::history
