// The bridge without a window: a call's round trip (decode, worker thread, encode, ordered
// outbox, taken by the consumer) and the delivery of 10,000 events sent before a result.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app.h"
#include "internal/bridge/dispatcher.h"
#include "internal/bridge/outbox.h"
#include "internal/bridge/table.h"

namespace calyra::bridge {
namespace {

using namespace std::chrono_literals;

// Bound like the application object; Burst emits its events before it returns.
class Target {
 public:
  Context ctx;
  std::string Echo(std::string text) { return text; }
  Status Burst(std::string count) {
    for (int i = 0, n = std::stoi(count); i < n; ++i)
      ctx.emit("stream-chunk", Json::array({"piece " + std::to_string(i)}));
    return {};
  }
};

// Takes messages until the result of call `id`; how many came, the result included.
std::size_t awaitResult(Outbox& outbox, int id) {
  const std::string tail = "\"id\":" + std::to_string(id) + ",";
  std::size_t count = 0;
  for (;;) {
    auto batch = outbox.wait(10s);
    outbox.written(Outbox::sizeOf(batch));
    for (const auto& message : batch) {
      ++count;
      if (message.starts_with("{\"type\":\"result\"") && message.find(tail) != std::string::npos)
        return count;
    }
  }
}

void RoundTrip(benchmark::State& state) {
  auto target = std::make_shared<Target>();
  Table table;
  addOperation(table, "Echo", target, &Target::Echo);
  Dispatcher dispatcher(std::move(table));
  Outbox outbox;
  int id = 0;
  for (auto _ : state) {
    dispatcher.dispatch({Json(++id), "Echo", Json::array({"hello"})},
                        [&](std::string m) { outbox.push(std::move(m)); });
    benchmark::DoNotOptimize(awaitResult(outbox, id));
  }
}
BENCHMARK(RoundTrip)->Repetitions(9)->DisplayAggregatesOnly(true)->UseRealTime();

// The same through the application object's table (GetVersion needs no start-up).
void RoundTripApp(benchmark::State& state) {
  Dispatcher dispatcher(appTable(NewApp()));
  Outbox outbox;
  int id = 0;
  for (auto _ : state) {
    dispatcher.dispatch({Json(++id), "GetVersion", Json::array()},
                        [&](std::string m) { outbox.push(std::move(m)); });
    benchmark::DoNotOptimize(awaitResult(outbox, id));
  }
}
BENCHMARK(RoundTripApp)->Repetitions(9)->DisplayAggregatesOnly(true)->UseRealTime();

void TenThousandEventsBeforeResult(benchmark::State& state) {
  auto target = std::make_shared<Target>();
  Outbox outbox;
  target->ctx = Context(
      {}, [&](const std::string& name, Json items) { outbox.push(eventMessage(name, items)); });
  Table table;
  addOperation(table, "Burst", target, &Target::Burst);
  Dispatcher dispatcher(std::move(table));
  int id = 0;
  for (auto _ : state) {
    dispatcher.dispatch({Json(++id), "Burst", Json::array({"10000"})},
                        [&](std::string m) { outbox.push(std::move(m)); });
    if (awaitResult(outbox, id) != 10001) state.SkipWithError("events lost");
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(TenThousandEventsBeforeResult)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace calyra::bridge

BENCHMARK_MAIN();
