// Database writes while an answer streams: pieces arrive at 200 a second for a few seconds and
// go through the draft writer into a real history file, as a turn's pieces do. Reported as
// writes per second (the draft writes plus the answer's final one); goal: a handful, never one
// per piece.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "internal/history/draft_writer.h"
#include "internal/history/sqlite.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void StreamingAnswerWrites(benchmark::State& state) {
  const int piecesPerSecond = 200;
  const std::size_t pieceBytes = static_cast<std::size_t>(state.range(0));
  const auto seconds = std::chrono::seconds(4);
  char dirTemplate[] = "/tmp/calyra-draft-bench.XXXXXX";
  const fs::path dir = ::mkdtemp(dirTemplate);
  auto store = calyra::history::OpenDB((dir / "history.db").string());
  if (!store) {
    state.SkipWithError(store.error().text().c_str());
    return;
  }
  long answer = 0;
  for (auto _ : state) {
    calyra::history::Draft draft;
    draft.MessageID = "a" + std::to_string(answer++);
    draft.ProjectID = "p";
    const auto start = Clock::now();
    calyra::history::DraftWriter writer(**store, draft, start, {}, {});
    const std::string piece(pieceBytes, 'x');
    auto next = start;
    for (int i = 0; Clock::now() - start < seconds; ++i) {
      writer.append(piece);
      next += std::chrono::microseconds(1'000'000 / piecesPerSecond);
      std::this_thread::sleep_until(next);
    }
    writer.stop();
    calyra::history::Message m;
    m.ID = draft.MessageID;
    m.ProjectID = "p";
    m.Role = "assistant";
    m.Content = writer.text();
    calyra::history::MessageDetails d;
    d.Status = calyra::history::kComplete;
    (void)(*store)->FinishAnswer(m, d);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["db_writes_per_s"] = static_cast<double>(writer.writes() + 1) / elapsed;
    state.counters["pieces_per_s"] = piecesPerSecond;
  }
  fs::remove_all(dir);
}
BENCHMARK(StreamingAnswerWrites)
    ->Arg(8)
    ->Arg(40)
    ->Arg(200)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
