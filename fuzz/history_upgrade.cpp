// Opening a history file made by hand (or damaged): any bytes are either refused with a reason
// or brought to the newest schema, and a file that opens takes a write and reads it back.

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/check.h"
#include "internal/history/migrations.h"
#include "internal/history/sqlite.h"

namespace {

namespace fs = std::filesystem;

const fs::path& workDir() {
  static const fs::path dir = [] {
    // In memory where there is a tmpfs for it: every run writes the file and its backup.
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    // libFuzzer leaves without running exit handlers: the directories of runs that have
    // ended are removed by the next one.
    const std::string prefix = "calyra-fuzz-history-";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(base, ignored)) {
      const std::string name = entry.path().filename();
      if (!name.starts_with(prefix)) continue;
      const int pid = std::atoi(name.c_str() + prefix.size());
      if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ignored);
    }
    fs::path d = base / (prefix + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

long long userVersion(const fs::path& db) {
  sqlite3* raw = nullptr;
  long long version = -1;
  if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      version = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(raw);
  return version;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calyra::history;
  const fs::path db = workDir() / "history.db";
  std::error_code ignored;
  for (const char* stale : {"history.db-wal", "history.db-shm", "backups"})
    fs::remove_all(workDir() / stale, ignored);
  {
    std::ofstream out(db, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto store = OpenDB(db.string());
  if (!store) {
    FUZZ_CHECK(!store.error().text().empty());
    return 0;
  }
  // Writes may still fail on a damaged file, but only with a reason.
  auto made = (*store)->CreateProject({"fuzz", "n", "", "/x", "claude", "m", "", ""});
  if (made) {
    auto got = (*store)->GetProject("fuzz");
    FUZZ_CHECK(!got || got->Name == "n");
  } else {
    FUZZ_CHECK(!made.error().text().empty());
  }
  (void)(*store)->Close();
  const long long version = userVersion(db);
  FUZZ_CHECK(version == -1 || version == newestVersion(builtInMigrations()));
  return 0;
}
