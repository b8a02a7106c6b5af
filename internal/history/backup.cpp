#include "internal/history/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "internal/errors/os_error.h"
#include "internal/fsys/dirs.h"
#include "internal/handles/posix.h"

namespace calyra::history {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "history-v";

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

struct CopyName;
bool parseCopyName(const fs::path& path, CopyName& out);
int nextNumber(const fs::path& dir, const std::string& time);

// Makes an empty file of mode 0600 that no one else has: a later copy within the same second
// gets a higher number after the time, so names order copies by when they were made.
Result<fs::path> reserveFile(const fs::path& dir, int version) {
  const std::string time = utcStamp();
  const std::string base = std::string(kPrefix) + std::to_string(version) + "-" + time;
  for (int n = nextNumber(dir, time);; ++n) {
    const fs::path path = dir / (base + (n == 0 ? "" : "-" + std::to_string(n)) + ".db");
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd) {
      // The umask may have taken bits away, never added any; 0600 exactly all the same.
      const bool ok = ::fchmod(fd.get(), 0600) == 0;
      const int err = errno;
      fd.reset();
      if (!ok) {
        ::unlink(path.c_str());
        return fail(osError("chmod", path.string(), err));
      }
      return path;
    }
    if (errno != EEXIST) return fail(osError("open", path.string(), errno));
  }
}

// (time, number) of a copy's name, for ordering copies of any version by when they were made.
struct CopyName {
  std::string time;
  int number = 0;
  fs::path path;
};

bool parseCopyName(const fs::path& path, CopyName& out) {
  const std::string name = path.filename().string();
  if (!name.starts_with(kPrefix) || !name.ends_with(".db")) return false;
  const std::size_t dash = name.find('-', kPrefix.size());
  if (dash == std::string::npos) return false;
  std::string rest = name.substr(dash + 1, name.size() - dash - 1 - 3);
  out.number = 0;
  if (const std::size_t more = rest.find('-'); more != std::string::npos) {
    out.number = std::atoi(rest.c_str() + more + 1);
    rest.resize(more);
  }
  out.time = std::move(rest);
  out.path = path;
  return true;
}

int nextNumber(const fs::path& dir, const std::string& time) {
  int next = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    CopyName copy;
    if (parseCopyName(entry.path(), copy) && copy.time == time)
      next = std::max(next, copy.number + 1);
  }
  return next;
}

// Removes the oldest copies beyond kBackupsKept. A copy that cannot be removed stays; the
// next backup tries again.
void pruneCopies(const fs::path& dir) {
  std::vector<CopyName> copies;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    CopyName copy;
    if (entry.is_regular_file(ec) && parseCopyName(entry.path(), copy)) copies.push_back(copy);
  }
  if (copies.size() <= kBackupsKept) return;
  std::sort(copies.begin(), copies.end(), [](const CopyName& a, const CopyName& b) {
    return std::tie(a.time, a.number) > std::tie(b.time, b.number);
  });
  for (std::size_t i = kBackupsKept; i < copies.size(); ++i) fs::remove(copies[i].path, ec);
}

}  // namespace

Result<fs::path> backupDatabase(Connection& db, const fs::path& dir, int version) {
  if (auto made = fsys::makeDirs(dir, 0700); !made) return fail(made.error());
  auto path = reserveFile(dir, version);
  if (!path) return fail(path.error());
  // VACUUM INTO reads one snapshot of the database, so the copy is consistent even while
  // another connection writes; it fills the empty file made above and keeps its mode.
  const std::string target = path->string();
  auto copy = Statement::prepare(db, "VACUUM INTO ?");
  Status copied = copy ? copy->bind(target) : Status(fail(copy.error()));
  if (copied) copied = copy->run();
  if (!copied) {
    std::error_code ec;
    fs::remove(*path, ec);
    return fail(copied.error());
  }
  pruneCopies(dir);
  return *path;
}

}  // namespace calyra::history
