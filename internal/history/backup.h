#pragma once

#include <filesystem>

#include "internal/errors/error.h"
#include "internal/history/connection.h"

namespace calyra::history {

// How many copies backupDatabase keeps.
inline constexpr int kBackupsKept = 3;

// Writes a consistent copy of the database on `db` into `dir` (made 0700 when missing) as
// history-v<version>-<UTC time>.db, mode 0600, then removes all but the newest kBackupsKept
// copies there. Returns the copy's path. A copy that cannot be written fails with the cause and
// leaves no file behind. The connection must have no transaction open.
Result<std::filesystem::path> backupDatabase(Connection& db, const std::filesystem::path& dir,
                                             int version);

}  // namespace calyra::history
