// The bridge's call reader and argument decoder: a call's text is read and run against a table
// whose operations take every argument type the application's operations take. Whatever the
// text, the call settles with one result message; an operation runs only when every argument
// decoded; a decoded argument survives its JSON form unchanged.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "internal/bridge/dispatcher.h"
#include "internal/bridge/message.h"
#include "internal/bridge/table.h"
#include "internal/history/records.h"
#include "internal/providers/provider.h"
#include "internal/settings/config.h"
#include "internal/templates/project_files.h"

namespace {

using namespace calyra;

template <class T>
void expectRoundTrip(const T& value) {
  Result<codec::Json> back = codec::parse(codec::dump(codec::encode(value)));
  FUZZ_CHECK(back.has_value());
  T again{};
  FUZZ_CHECK(codec::decode(*back, again, "").has_value());
  FUZZ_CHECK(again == value);
}

// The argument shapes of App's operations; each checks what it was given.
struct Probe {
  bool ran = false;

  std::string Text(std::string s) {
    ran = true;
    return s;
  }
  Status TwoTexts(std::string a, std::string b) {
    ran = true;
    (void)a, (void)b;
    return {};
  }
  Status Settings(settings::Config cfg) {
    ran = true;
    expectRoundTrip(cfg);
    return {};
  }
  Status Project(history::Project p) {
    ran = true;
    expectRoundTrip(p);
    return {};
  }
  Status Message(history::Message m) {
    ran = true;
    expectRoundTrip(m);
    return {};
  }
  Status Send(std::string provider, std::string model, std::vector<providers::Message> messages) {
    ran = true;
    (void)provider, (void)model;
    for (const auto& m : messages) expectRoundTrip(m);
    return {};
  }
  std::string Export(std::vector<history::Message> messages) {
    ran = true;
    for (const auto& m : messages) expectRoundTrip(m);
    return {};
  }
  Status SaveFiles(std::string name, std::optional<templates::ProjectFiles> files) {
    ran = true;
    (void)name;
    if (files) {
      const templates::ProjectFiles& f = *files;
      Result<codec::Json> back = codec::parse(codec::dump(codec::encode(f)));
      FUZZ_CHECK(back.has_value());
      templates::ProjectFiles again;
      FUZZ_CHECK(codec::decode(*back, again, "").has_value());
      FUZZ_CHECK(again.ProjectMD == f.ProjectMD && again.AgentsMD == f.AgentsMD &&
                 again.PlanMD == f.PlanMD && again.ReadmeMD == f.ReadmeMD);
    }
    return {};
  }
};

struct Fixture {
  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
  std::unique_ptr<bridge::Dispatcher> dispatcher;
  Fixture() {
    bridge::Table t;
    bridge::addOperation(t, "GetProject", probe, &Probe::Text);
    bridge::addOperation(t, "SetAPIKey", probe, &Probe::TwoTexts);
    bridge::addOperation(t, "SaveSettings", probe, &Probe::Settings);
    bridge::addOperation(t, "CreateProject", probe, &Probe::Project);
    bridge::addOperation(t, "AddMessage", probe, &Probe::Message);
    bridge::addOperation(t, "SendMessageStream", probe, &Probe::Send);
    bridge::addOperation(t, "ExportChat", probe, &Probe::Export);
    bridge::addOperation(t, "SaveProjectFiles", probe, &Probe::SaveFiles);
    dispatcher = std::make_unique<bridge::Dispatcher>(std::move(t));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<bridge::Call> call = bridge::parseCall(text);
  if (!call) return 0;
  FUZZ_CHECK(call->id.is_number() || call->id.is_string());

  fixture.probe->ran = false;
  Result<codec::Json> outcome = fixture.dispatcher->run(call->name, call->args);
  // A rejected call never ran its operation; the probe's operations themselves never fail.
  FUZZ_CHECK(outcome.has_value() == fixture.probe->ran);

  // The settlement is one JSON object the page can read back.
  Result<codec::Json> message = codec::parse(bridge::resultMessage(call->id, outcome));
  FUZZ_CHECK(message.has_value() && message->is_object());
  FUZZ_CHECK(message->at("ok").get<bool>() == outcome.has_value());
  return 0;
}
