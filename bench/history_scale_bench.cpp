// History at scale: ListProjects over 10,000 projects and GetMessages of a 50,000-message
// project, called by name through the bridge on the application object (decode, worker thread,
// store, JSON encoding, ordered outbox), against the same SELECTs stepped directly through
// SQLite on the same file, every column read into a string.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "bench/history_seed.h"
#include "bench/seeded_home.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using calyra::codec::Json;

constexpr int kProjects = 10'000;
constexpr int kMessages = 50'000;

// One seeded HOME for the whole run, removed at exit.
struct Fixture {
  std::string bigProject;
  calyra::bench::SeededHome seeded{"history-scale", [this](const fs::path& db) {
                                     bigProject =
                                         calyra::bench::seedHistory(db, kProjects, kMessages);
                                     return !bigProject.empty();
                                   }};
  fs::path db() const { return seeded.db(); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Calls `name` through the bridge and waits for its result; the result's size in bytes.
std::size_t bridgeCall(const std::string& name, Json args) {
  return fixture().seeded.call(name, std::move(args));
}

// Steps a SELECT directly, every column copied into a string; the number of rows.
std::size_t direct(const char* sql, const std::string& param) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(fixture().db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (!param.empty()) sqlite3_bind_text(stmt, 1, param.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::vector<std::string>> rows;
  const int columns = sqlite3_column_count(stmt);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    auto& row = rows.emplace_back();
    for (int c = 0; c < columns; ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
      row.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows.size();
}

void BridgeListProjects(benchmark::State& state) {
  fixture();  // seeded and started once, outside the timed loop
  for (auto _ : state) benchmark::DoNotOptimize(bridgeCall("ListProjects", Json::array()));
}
void SqliteListProjects(benchmark::State& state) {
  fixture();
  for (auto _ : state)
    if (direct("SELECT id, name, tagline, path, provider, model, created_at, updated_at "
               "FROM projects ORDER BY updated_at DESC, rowid DESC",
               "") != kProjects)
      state.SkipWithError("rows missing");
}
void BridgeGetMessages(benchmark::State& state) {
  const Json args = Json::array({fixture().bigProject});
  for (auto _ : state) benchmark::DoNotOptimize(bridgeCall("GetMessages", args));
}
void SqliteGetMessages(benchmark::State& state) {
  for (auto _ : state)
    if (direct("SELECT id, project_id, phase, role, content, created_at FROM conversations "
               "WHERE project_id = ? ORDER BY created_at, rowid",
               fixture().bigProject) != kMessages)
      state.SkipWithError("rows missing");
}

#define SCALE(fn)                                                                  \
  BENCHMARK(fn)->Repetitions(7)->DisplayAggregatesOnly(true)->UseRealTime()->Unit( \
      benchmark::kMillisecond)
SCALE(BridgeListProjects);
SCALE(SqliteListProjects);
SCALE(BridgeGetMessages);
SCALE(SqliteGetMessages);

}  // namespace

BENCHMARK_MAIN();
