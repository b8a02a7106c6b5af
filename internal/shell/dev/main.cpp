// calyra-dev: the application object and the embedded page served over HTTP on 127.0.0.1, for
// a browser (development, end-to-end tests).
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "internal/bridge/table.h"
#include "internal/bridge/tasks.h"
#include "internal/http/global.h"
#include "internal/shell/dev/options.h"
#include "internal/shell/dev/server.h"
#include "internal/shell/dev/token.h"

int main(int argc, char** argv) {
  using namespace calyra;
  auto options = shell::dev::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::fprintf(stderr, "calyra-dev: %s\n%s\n", options.error().text().c_str(),
                 shell::dev::kUsage);
    return 2;
  }
  // SIGINT and SIGTERM are taken by one thread of our own (below); every thread started from
  // here on inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  http::globalInit();
  auto token = shell::dev::randomToken();
  if (!token) {
    std::fprintf(stderr, "calyra-dev: %s\n", token.error().text().c_str());
    return 1;
  }
  auto app = NewApp(options->endpoints);
  bridge::Tasks tasks;
  // A File-menu event requested by a test is emitted as the menu emits it: through the
  // context start-up stored, on a task of its own.
  shell::dev::Server server(
      bridge::appTable(app),
      [app, &tasks](const std::string& event) {
        tasks.start([app, event] { app->context().emit(event); });
      },
      *token);
  auto port = server.bind(options->port);
  if (!port) {
    std::fprintf(stderr, "calyra-dev: %s\n", port.error().text().c_str());
    return 1;
  }

  std::stop_source stop;
  const Context context = server.context(stop.get_token());
  // Shuts down once and ends the process: work still running would meet static destruction,
  // and everything worth keeping is stored by then.
  auto finish = [app, &stop](int status) {
    static std::once_flag once;
    std::call_once(once, [&] {
      app->shutdown();
      stop.request_stop();
      std::fflush(nullptr);
      std::_Exit(status);
    });
  };
  tasks.start([app, context] { app->startup(context); });
  // A stop signal ends the process whether or not serving has begun.
  std::thread([&finish, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    finish(0);
  }).detach();

  std::printf("calyra-dev: serving http://127.0.0.1:%d/?token=%s\n", *port, token->c_str());
  std::fflush(stdout);
  const Status served = server.listen();
  // Serving ends only by failing.
  std::fprintf(stderr, "calyra-dev: %s\n",
               served ? "stopped serving" : served.error().text().c_str());
  finish(1);
}
