#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "internal/bridge/dispatcher.h"
#include "internal/bridge/outbox.h"
#include "internal/codec/json.h"

namespace calyra::bridge {
namespace {

using namespace std::chrono_literals;

// Waits (a long time at most) until `done` holds.
template <typename F>
bool eventually(F done) {
  for (int i = 0; i < 6000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

// Peak resident memory of this process so far, in KiB (VmHWM).
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return 0;
}

// A page that stops reading while four senders stream: they are held up once the room is taken,
// and when the page reads again every message arrives, each sender's in its order.
TEST(Outbox, HoldsSendersUpWhileThePageStopsAndLosesNothing) {
  constexpr int kSenders = 4;
  constexpr int kEach = 500;
  const std::string body(8 * 1024, 'x');
  Outbox outbox;
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s)
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) {
        outbox.push(std::to_string(s) + ":" + std::to_string(i) + ":" + body);
        ++sent;
      }
    });
  // The page is not reading: the senders stop once about a room's worth is queued.
  ASSERT_TRUE(eventually([&] { return outbox.held() >= Outbox::kRoom; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(sent.load(), kSenders * kEach);
  EXPECT_LT(outbox.peakHeld(), Outbox::kRoom + body.size() + 32);
  // Taken but not yet written still counts: the senders stay held up.
  auto taken = outbox.take();
  const int before = sent.load();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(sent.load(), before);

  std::vector<int> next(kSenders, 0);
  auto read = [&](const std::deque<std::string>& batch) {
    for (const auto& m : batch) {
      const auto first = m.find(':');
      const auto second = m.find(':', first + 1);
      const int s = std::stoi(m.substr(0, first));
      EXPECT_EQ(std::stoi(m.substr(first + 1, second - first - 1)), next[s]++);
    }
    outbox.written(Outbox::sizeOf(batch));
  };
  read(taken);
  while (std::count(next.begin(), next.end(), kEach) < kSenders) {
    auto batch = outbox.wait(10s);
    ASSERT_FALSE(batch.empty()) << "a message went missing";
    read(batch);
  }
  for (auto& t : senders) t.join();
  EXPECT_LT(outbox.peakHeld(), Outbox::kRoom + body.size() + 32);
  EXPECT_EQ(outbox.held(), 0u);
}

// Closing the channel lets every waiting sender go, and what they send after is dropped.
TEST(Outbox, CloseReleasesWaitingSenders) {
  Outbox outbox({}, 16);
  outbox.push(std::string(16, 'a'));
  std::thread sender([&] { outbox.push("late"); });
  std::this_thread::sleep_for(50ms);
  outbox.close();
  sender.join();
  EXPECT_EQ(outbox.take(), (std::deque<std::string>{std::string(16, 'a')}));
  // The consumer's own thread queues at once, even over the room.
  Outbox own({}, 1);
  own.offer("one");
  own.offer("two");
  EXPECT_EQ(own.take(), (std::deque<std::string>{"one", "two"}));
}

struct Echoer {
  std::string Echo(std::string text) { return text; }
};

// A thousand calls at once, each answering 16 KiB, to a page that stops reading until all of
// them are running: the queue stays within its room, every result arrives once.
TEST(Outbox, AThousandConcurrentCallsStayWithinTheRoom) {
  constexpr int kCalls = 1000;
  const std::string text(16 * 1024, 'e');
  Table table;
  addOperation(table, "Echo", std::make_shared<Echoer>(), &Echoer::Echo);
  Dispatcher dispatcher(std::move(table));
  Outbox outbox;
  const long residentBefore = peakResidentKiB();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i)
    dispatcher.dispatch({codec::Json(i), "Echo", codec::Json::array({text})},
                        [&](std::string m) { outbox.push(std::move(m)); });
  ASSERT_TRUE(eventually([&] { return outbox.held() >= Outbox::kRoom; }));
  std::this_thread::sleep_for(300ms);  // the page still is not reading
  EXPECT_GT(dispatcher.inFlight(), 0u);
  std::set<int> settled;
  while (settled.size() < kCalls) {
    auto batch = outbox.wait(30s);
    ASSERT_FALSE(batch.empty()) << "results went missing: " << settled.size() << " arrived";
    for (const auto& m : batch) {
      auto json = codec::parse(m);
      ASSERT_TRUE(json.has_value());
      EXPECT_EQ((*json)["value"].get<std::string>().size(), text.size());
      EXPECT_TRUE(settled.insert((*json)["id"].get<int>()).second);
    }
    outbox.written(Outbox::sizeOf(batch));
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::size_t message = codec::dump({{"id", 999}, {"value", text}}).size() + 64;
  EXPECT_LT(outbox.peakHeld(), Outbox::kRoom + message);
  std::printf(
      "1,000 concurrent calls of 16 KiB: peak queued %zu KiB, peak RSS growth %ld KiB, "
      "%lld ms\n",
      outbox.peakHeld() / 1024, peakResidentKiB() - residentBefore,
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  ASSERT_TRUE(eventually([&] { return dispatcher.inFlight() == 0; }));
}

}  // namespace
}  // namespace calyra::bridge
