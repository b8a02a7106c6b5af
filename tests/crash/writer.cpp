// The process that the crash test kills: the real App and history store in a home of the
// test's choosing (HOME), writing until it is killed. Every write that returned success is
// acknowledged on file descriptor 3 as one line, written whole by one write(2):
//   m <message id>           App::AddMessage, from several threads at once
//   s <seq>                  App::SaveSettings of crash::configOf(round, seq)
//   u <model> <round> <seq>  UpsertProviderModel("crash", "model-<model>", "<round> <seq>")
//   e <text>                 a write that failed (the test fails on it)
// Usage: crash_writer ROUND

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "internal/history/sqlite.h"
#include "internal/settings/config.h"
#include "tests/crash/workload.h"

namespace {

void report(const std::string& line) {
  const std::string text = line + "\n";
  // Lines are far below PIPE_BUF, so each arrives whole even with several threads writing.
  if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const long round = std::strtol(argv[1], nullptr, 10);
  const std::string home = std::getenv("HOME");

  auto app = calyra::NewApp(calyra::EndpointTable{});
  if (auto opened = app->startupStores(calyra::Context{}); !opened) {
    report("e open: " + opened.error().text());
    return 1;
  }
  // The model refresh's writes go through a store of their own on the same file, as another
  // writer with its own connection would.
  auto models = calyra::history::OpenDB(home + "/.calyra/history.db");
  if (!models) {
    report("e open models: " + models.error().text());
    return 1;
  }

  std::vector<std::jthread> threads;
  const std::string project = "round-" + std::to_string(round);
  for (int t = 0; t < crash::kMessageThreads; ++t) {
    threads.emplace_back([&, t] {
      for (long i = 0;; ++i) {
        calyra::history::Message m;
        m.ID = project + "-" + std::to_string(t) + "-" + std::to_string(i);
        m.ProjectID = project;
        m.Role = i % 2 ? "assistant" : "user";
        m.Content = crash::contentOf(m.ID);
        if (auto st = app->AddMessage(m); !st)
          report("e add: " + st.error().text());
        else
          report("m " + m.ID);
      }
    });
  }
  threads.emplace_back([&] {
    for (long seq = 0;; ++seq) {
      if (auto st = app->SaveSettings(crash::configOf(round, seq)); !st)
        report("e save: " + st.error().text());
      else
        report("s " + std::to_string(seq));
    }
  });
  threads.emplace_back([&] {
    for (long seq = 0;; ++seq) {
      for (int model = 0; model < crash::kModels; ++model) {
        const std::string name = std::to_string(round) + " " + std::to_string(seq);
        if (auto st =
                (*models)->UpsertProviderModel("crash", "model-" + std::to_string(model), name);
            !st)
          report("e upsert: " + st.error().text());
        else
          report("u " + std::to_string(model) + " " + name);
      }
    }
  });
  report("ready");
  for (;;) ::pause();
}
