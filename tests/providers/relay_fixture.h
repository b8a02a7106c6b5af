#pragma once

// An App started in a temporary HOME against one fake service that plays all four providers,
// with every emitted event recorded.

#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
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

}  // namespace provider_tests
