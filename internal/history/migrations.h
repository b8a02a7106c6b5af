#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "internal/errors/error.h"
#include "internal/history/connection.h"

namespace calyra::history {

// One numbered step of the schema: it brings a file from `version - 1` to `version`. It runs
// inside the transaction that the upgrade holds and must neither begin nor end one. A later
// schema is one more step at the end of the list; a step, once shipped, never changes.
struct Migration {
  int version;
  std::function<Status(Connection&)> apply;
};

// A step made of one SQL script.
Migration sqlMigration(int version, const char* sql);

// The steps this build knows, in order, starting at version 2 (version 1 is kSchemaV1).
const std::vector<Migration>& builtInMigrations();

// The newest version that `steps` reach: 1 without steps.
int newestVersion(const std::vector<Migration>& steps);

// Brings the file behind `db` to the newest version of `steps`. A new, empty file is made at
// once. A file with content is first copied whole into `backupDir` (as
// history-v<N>-<UTC time>.db, mode 0600, the newest three kept); no step runs without that
// copy. All steps then run in one transaction, which also sets `user_version`: a failing step
// leaves the file as it was and reports its cause. A file newer than `steps` know is refused
// before anything is written. Runs on the caller's thread, before the store is shared.
Status upgradeSchema(Connection& db, const std::filesystem::path& backupDir,
                     const std::vector<Migration>& steps);

// Whether `e` is the refusal of a file written by a newer build.
bool isNewerSchema(const Error& e);

}  // namespace calyra::history
