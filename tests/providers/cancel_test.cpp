// Stopping a streamed answer from the page: CancelStream against a provider that falls silent
// in the middle of its answer.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "internal/settings/keychain.h"
#include "tests/providers/helpers.h"
#include "tests/providers/relay_fixture.h"

namespace {

using calyra::Status;
using calyra::codec::Json;
using provider_tests::silentAfter;
using provider_tests::StartedApp;
using provider_tests::waitForEvents;
using namespace std::chrono_literals;

std::future<Status> streamInBackground(calyra::App& app) {
  return std::async(std::launch::async, [&app] {
    return app.SendMessageStream("deepseek", "m", {{"user", "hi"}});
  });
}

// The goal is 100 ms; the bound leaves room for a loaded machine yet stays below the
// once-a-second idle tick that a cancellation without wake-up would have to wait for.
constexpr auto kStopBound = 750ms;

TEST(CancelStream, EndsEverySilentStreamAsAnAnswerWithThePiecesSoFar) {
  StartedApp s;
  ASSERT_TRUE(calyra::settings::SetAPIKey("deepseek", "sk-ds"));
  // Nothing running: harmless, and it does not stop the streams that follow.
  EXPECT_TRUE(s.app->CancelStream());
  s.server.setHandler(silentAfter({"One", " two"}));

  auto first = streamInBackground(*s.app);
  auto second = streamInBackground(*s.app);
  ASSERT_TRUE(waitForEvents(s.events, 4));
  EXPECT_EQ(first.wait_for(200ms), std::future_status::timeout);  // the provider holds it open

  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(s.app->CancelStream());
  ASSERT_EQ(first.wait_for(kStopBound), std::future_status::ready);
  ASSERT_EQ(second.wait_until(asked + kStopBound), std::future_status::ready);
  for (auto* call : {&first, &second}) {
    Status st = call->get();
    EXPECT_TRUE(st) << st.error().text();
  }
  int ones = 0, twos = 0;
  for (const auto& e : s.events.all()) {
    EXPECT_EQ(e.name, "stream-chunk");
    ones += e.items == Json::array({"One"});
    twos += e.items == Json::array({" two"});
  }
  EXPECT_EQ(ones, 2);
  EXPECT_EQ(twos, 2);

  // The stop belonged to those streams: the next one runs to the provider's end.
  s.server.setHandler(s.emulation->handler());
  const auto before = s.events.all().size();
  auto next = s.app->SendMessageStream("deepseek", "m", {{"user", "again"}});
  ASSERT_TRUE(next) << next.error().text();
  EXPECT_EQ(s.events.all().size(), before + 3);
}

TEST(CancelStream, StopOfTheApplicationContextStillFailsTheStream) {
  StartedApp s;
  ASSERT_TRUE(calyra::settings::SetAPIKey("deepseek", "sk-ds"));
  s.server.setHandler(silentAfter({"One"}));

  auto call = streamInBackground(*s.app);
  ASSERT_TRUE(waitForEvents(s.events, 1));
  s.stop.request_stop();
  ASSERT_EQ(call.wait_for(kStopBound), std::future_status::ready);
  Status st = call.get();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().text().ends_with("request cancelled")) << st.error().text();
}

}  // namespace
