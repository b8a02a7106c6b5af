// Path analysis over a directory of 10,000 entries, and over files whose size must not matter:
// a direct file and a package.json are read only up to their limits.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "internal/scanner/scanner.h"

namespace {

namespace fs = std::filesystem;

// A temporary directory for one benchmark, removed when the program ends.
class Fixture {
 public:
  Fixture() {
    std::string templ = (fs::temp_directory_path() / "scanner-bench.XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    root_ = templ;
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  std::string path(const std::string& rel) const { return root_ + "/" + rel; }
  void write(const std::string& rel, const std::string& content) const {
    std::ofstream(path(rel), std::ios::binary) << content;
  }
  // A sparse file of `size` bytes: no disk space, the same reads as a real one.
  void sparse(const std::string& rel, off_t size, const std::string& head) const {
    write(rel, head);
    if (::truncate(path(rel).c_str(), size) != 0) std::abort();
  }

 private:
  std::string root_;
};

void fillBigDirectory(const Fixture& f) {
  char name[32];
  for (int i = 0; i < 10000 - 4; ++i) {
    std::snprintf(name, sizeof name, "entry-%05d.txt", i);
    f.write(name, "x\n");
  }
  f.write("package.json", R"({"name":"big","dependencies":{"react":"19.0.0"}})");
  f.write("README.md", "# Big\n");
  f.write("tsconfig.json", "{}\n");
  f.write("vite.config.ts", "export default {}\n");
}

// Made once: Google Benchmark runs each benchmark function several times.
const Fixture& bigDirectory() {
  static const Fixture fixture;
  static const bool filled = (fillBigDirectory(fixture), true);
  (void)filled;
  return fixture;
}

void BM_AnalyzeDirectory10000Entries(benchmark::State& state) {
  const std::string dir = bigDirectory().path("");
  for (auto _ : state) benchmark::DoNotOptimize(calyra::scanner::AnalyzePath(dir));
}
BENCHMARK(BM_AnalyzeDirectory10000Entries)->Unit(benchmark::kMillisecond);

// Argument: the file's size in MiB.
void BM_AnalyzeSparseFile(benchmark::State& state) {
  Fixture f;
  const off_t size = static_cast<off_t>(state.range(0)) << 20;
  f.sparse("big.bin", size, "head\n");
  const std::string file = f.path("big.bin");
  for (auto _ : state) benchmark::DoNotOptimize(calyra::scanner::AnalyzePath(file));
}
BENCHMARK(BM_AnalyzeSparseFile)->Arg(1)->Arg(1024)->Unit(benchmark::kMicrosecond);

// A manifest is read whole up to 16 MiB, so the figure stops growing there.
void BM_AnalyzeDirectoryWithSparsePackageJSON(benchmark::State& state) {
  Fixture f;
  const off_t size = static_cast<off_t>(state.range(0)) << 20;
  f.sparse("package.json", size, R"({"dependencies":{"a":"1"},)");
  const std::string dir = f.path("");
  for (auto _ : state) benchmark::DoNotOptimize(calyra::scanner::AnalyzePath(dir));
}
BENCHMARK(BM_AnalyzeDirectoryWithSparsePackageJSON)
    ->Arg(1)
    ->Arg(16)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
