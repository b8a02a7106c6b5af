// The process that the streaming crash test kills: the real App streams answers from an
// in-process fake provider (crash::pieceOf at crash::piecesPerSecond) into the history of a
// home of the test's choosing (HOME), one turn after another, until it is killed. It reports on
// file descriptor 3, each line written whole by one write(2):
//   ready
//   p <answer id> <bytes received so far> <monotonic ms>   each piece, as it reaches the page
//   f <answer id>                                          a turn that returned success
//   e <text>                                               a failure (the test fails on it)
// Usage: crash_stream_writer ROUND

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "app.h"
#include "internal/settings/keychain.h"
#include "tests/crash/workload.h"
#include "tests/support/fake_provider.h"

namespace {

void report(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

long long monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The answer named by the request's last message (the turn puts its answer id there).
std::string answerIdIn(const std::string& body) {
  const std::string key = "\"content\":\"";
  const std::size_t at = body.rfind(key);
  if (at == std::string::npos) return "unknown";
  const std::size_t start = at + key.size();
  return body.substr(start, body.find('"', start) - start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string project = "round-" + std::string(argv[1]);

  calyra::fake::FakeProvider server(
      [](const calyra::fake::RecordedRequest& request, calyra::fake::Exchange& ex) {
        const std::string id = answerIdIn(request.body);
        const auto pause = std::chrono::microseconds(1'000'000 / crash::piecesPerSecond(id));
        if (!ex.write(calyra::fake::streamHead())) return;
        for (int i = 0; i < crash::pieceCount(id); ++i) {
          const std::string piece = crash::pieceOf(id, i);
          if (!ex.write(calyra::fake::chunk(R"(data: {"choices":[{"index":0,"delta":{"content":")" +
                                            piece + "\"}}]}\n\n")))
            return;
          std::this_thread::sleep_for(pause);
        }
        (void)ex.write(calyra::fake::chunk("data: [DONE]\n\n"));
        (void)ex.write(calyra::fake::lastChunk());
      });

  if (auto stored = calyra::settings::SetAPIKey("deepseek", "sk-crash"); !stored) {
    report("e key: " + stored.error().text());
    return 1;
  }
  auto app = calyra::NewApp(calyra::EndpointTable{{"deepseek", server.url() + "/v1"}});
  std::mutex mutex;
  std::string current;
  std::size_t received = 0;
  calyra::Context ctx({}, [&](const std::string& name, calyra::codec::Json items) {
    if (name != "stream-chunk") return;
    std::lock_guard lock(mutex);
    received += items[0].get<std::string>().size();
    report("p " + current + " " + std::to_string(received) + " " + std::to_string(monotonicMs()));
  });
  if (auto opened = app->startupStores(ctx); !opened) {
    report("e open: " + opened.error().text());
    return 1;
  }
  report("ready");
  for (int turn = 0;; ++turn) {
    const std::string id = project + "-" + std::to_string(turn);
    {
      std::lock_guard lock(mutex);
      current = id;
      received = 0;
    }
    if (auto done = app->SendTurnStream(project, id, "deepseek", "m", {{"user", id}}); !done) {
      report("e turn " + id + ": " + done.error().text());
      return 1;
    }
    report("f " + id);
  }
}
