// The history store's common calls and the settings file's save and load, on a real file in a
// temporary directory: one message written (a WAL commit), a conversation of 1,000 messages
// read back, the project list, and a settings save (temporary file, two flushes, rename).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "internal/history/sqlite.h"
#include "internal/settings/config.h"

namespace {

namespace fs = std::filesystem;

// A temporary directory, set as HOME, removed when the benchmark ends.
class TempDir {
 public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "history-bench.XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why the template is a writable
    // string and is copied to dir_ only afterwards.
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
    ::setenv("HOME", dir_.c_str(), 1);
  }
  ~TempDir() {
    // With an error code remove_all reports failure instead of throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A copy would remove the same directory a second time, perhaps while the other object still
  // uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  fs::path db() const { return dir_ / ".calyra" / "history.db"; }

 private:
  fs::path dir_;
};

// Callers declare the TempDir before the store: locals are destroyed in reverse order, so the
// store goes first and its directory after it.
std::unique_ptr<calyra::history::Store> open(const TempDir& dir) {
  auto store = calyra::history::OpenDB(dir.db());
  if (!store) std::abort();
  return std::move(*store);
}

void BM_AddMessage(benchmark::State& state) {
  TempDir dir;
  auto store = open(dir);
  calyra::history::Message m{"", "p", "", "user", std::string(500, 'x'), ""};
  long n = 0;
  for (auto _ : state) {
    // A new ID each time makes every pass write another message, so the table grows as the run
    // goes on.
    m.ID = std::to_string(n++);
    if (!store->AddMessage(m)) state.SkipWithError("AddMessage failed");
  }
}
BENCHMARK(BM_AddMessage)->Unit(benchmark::kMicrosecond);

void BM_GetMessages1000(benchmark::State& state) {
  TempDir dir;
  auto store = open(dir);
  // Filling the store happens ahead of the state loop, so it is not part of the measured time.
  for (int i = 0; i < 1000; ++i)
    (void)store->AddMessage(
        {std::to_string(i), "p", "", i % 2 ? "assistant" : "user", std::string(500, 'x'), ""});
  for (auto _ : state) {
    auto got = store->GetMessagesJson("p");
    // The contents alone come to 1000 * 500 = 500,000 bytes, so a shorter text means that messages
    // are missing.
    if (!got || got->text.size() < 1000 * 500) state.SkipWithError("GetMessages failed");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_GetMessages1000)->Unit(benchmark::kMicrosecond);

void BM_ListProjects200(benchmark::State& state) {
  TempDir dir;
  auto store = open(dir);
  for (int i = 0; i < 200; ++i)
    (void)store->CreateProject(
        {std::to_string(i), "project", "tagline", "/home/u/p", "claude", "m", "", ""});
  for (auto _ : state) {
    auto got = store->ListProjectsJson();
    // The floor is 4,000 bytes: "project", "tagline" and "/home/u/p" already make 7 + 7 + 9 = 23
    // characters a project, above the 20 counted here.
    if (!got || got->text.size() < 200 * 20) state.SkipWithError("ListProjects failed");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_ListProjects200)->Unit(benchmark::kMicrosecond);

void BM_SaveConfig(benchmark::State& state) {
  TempDir dir;
  auto cfg = calyra::settings::DefaultConfig();
  cfg.Providers->emplace("claude", calyra::settings::ProviderConfig{"https://e", "m"});
  for (auto _ : state) {
    if (!calyra::settings::SaveConfig(cfg)) state.SkipWithError("SaveConfig failed");
  }
}
BENCHMARK(BM_SaveConfig)->Unit(benchmark::kMicrosecond);

void BM_LoadConfig(benchmark::State& state) {
  TempDir dir;
  // The new HOME starts out empty, so a file is saved first for the loop to read.
  if (!calyra::settings::SaveConfig(calyra::settings::DefaultConfig())) std::abort();
  for (auto _ : state) {
    auto cfg = calyra::settings::LoadConfig();
    if (!cfg) state.SkipWithError("LoadConfig failed");
    benchmark::DoNotOptimize(cfg);
  }
}
BENCHMARK(BM_LoadConfig)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
