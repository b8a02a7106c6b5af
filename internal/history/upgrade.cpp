#include <sqlite3.h>

#include <string>

#include "internal/history/backup.h"
#include "internal/history/migrations.h"
#include "internal/history/schema.h"
#include "internal/history/transaction.h"

namespace calyra::history {

namespace {

constexpr std::string_view kNewerWords = "history.db was written by a newer version of Calyra";

// The first column of the first row of `sql`, as a number.
Result<long long> readNumber(const Connection& db, const char* sql) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  return *row ? sqlite3_column_int64(stmt->get(), 0) : 0;
}

// The schema of the file: its user_version, or for a file without one, 1 when it holds the
// first schema's tables (made before versions were recorded) and 0 when it is new and empty.
Result<int> currentVersion(const Connection& db) {
  auto stamped = readNumber(db, "PRAGMA user_version");
  if (!stamped) return fail(stamped.error());
  if (*stamped != 0) return static_cast<int>(*stamped);
  auto objects = readNumber(db, "SELECT count(*) FROM sqlite_master");
  if (!objects) return fail(objects.error());
  return *objects > 0 ? 1 : 0;
}

Error newerError(int found, int known) {
  return Error(std::string(kNewerWords) + " (schema " + std::to_string(found) +
               "; this build knows " + std::to_string(known) + ")");
}

// Runs the steps after `from` and stamps `to`, inside the open transaction.
Status applySteps(Connection& db, int from, int to, const std::vector<Migration>& steps) {
  // The first schema's statements create only what is missing, so a file made before
  // versions were recorded, whatever it lacks, comes out as version 1.
  if (from <= 1) {
    if (auto made = db.exec(kSchemaV1); !made) return made;
  }
  for (const Migration& step : steps) {
    if (step.version <= from) continue;
    if (auto applied = step.apply(db); !applied) return applied;
  }
  return db.exec(("PRAGMA user_version = " + std::to_string(to)).c_str());
}

}  // namespace

bool isNewerSchema(const Error& e) {
  return e.text().starts_with(kNewerWords);
}

Status upgradeSchema(Connection& db, const std::filesystem::path& backupDir,
                     const std::vector<Migration>& steps) {
  const int known = newestVersion(steps);
  // Only reads so far: a file from the future, or one that is no database, stays untouched.
  auto found = currentVersion(db);
  if (!found) return fail(found.error());
  if (*found > known) return fail(newerError(*found, known));
  auto stamped = readNumber(db, "PRAGMA user_version");
  if (!stamped) return fail(stamped.error());
  if (*found == known && *stamped == known) return {};

  if (*found > 0) {
    if (auto copy = backupDatabase(db, backupDir, *found); !copy)
      return fail("history: backup", copy.error());
  }

  return inTransaction(db, [&]() -> Status {
    // Another process may have upgraded the file since it was read: look again under the lock.
    auto from = currentVersion(db);
    if (!from) return fail(from.error());
    if (*from > known) return fail(newerError(*from, known));
    return applySteps(db, *from, known, steps);
  });
}

}  // namespace calyra::history
