#pragma once

// An App started in a temporary HOME against one fake service that plays all four providers,
// with every emitted event recorded.

#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app.h"
#include "tests/providers/helpers.h"
#include "tests/support/fake_provider.h"
#include "tests/support/provider_emulation.h"
#include "tests/support/temp_home.h"

namespace provider_tests {

struct Event {
  std::string name;
  calyra::codec::Json items;
};

class Events {
 public:
  calyra::Context::Emitter emitter() {
    return [this](const std::string& name, calyra::codec::Json items) {
      std::lock_guard lock(mutex_);
      events_.push_back({name, std::move(items)});
    };
  }
  std::vector<Event> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

inline calyra::EndpointTable tableFor(const std::string& url) {
  return {{"opencode-go", url + "/zen/go/v1"},
          {"opencode-zen", url + "/zen/v1"},
          {"claude", url + "/v1/messages"},
          {"deepseek", url + "/v1"}};
}

struct StartedApp {
  explicit StartedApp(const calyra::fake::Script& script = {}) {
    emulation->setScript(script);
    app->startup(calyra::Context(stop.get_token(), events.emitter()));
  }
  ~StartedApp() { app->shutdown(); }

  calyra::testing::TempHome home;
  std::shared_ptr<calyra::fake::ProviderEmulation> emulation =
      calyra::fake::ProviderEmulation::create();
  calyra::fake::FakeProvider server{emulation->handler()};
  std::stop_source stop;
  Events events;
  std::unique_ptr<calyra::App> app = std::make_unique<calyra::App>(tableFor(server.url()));
};

// A chat-completions stream that sends `pieces` and then stays silent, connection open.
inline calyra::fake::Handler silentAfter(std::vector<std::string> pieces) {
  return [pieces](const calyra::fake::RecordedRequest&, calyra::fake::Exchange& ex) {
    std::string bytes = calyra::fake::streamHead();
    for (const auto& p : pieces) bytes += calyra::fake::chunk(chatDelta(p));
    if (ex.write(bytes)) ex.hold();
  };
}

// Waits (loosely) until `count` events have been emitted.
inline bool waitForEvents(const Events& events, std::size_t count) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (events.all().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace provider_tests
