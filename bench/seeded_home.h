// A throwaway HOME for the history benchmarks: its history.db filled once by a seed function,
// the application started on it and its bridge ready for calls; removed when it goes.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app.h"
#include "internal/bridge/dispatcher.h"
#include "internal/bridge/outbox.h"
#include "internal/bridge/table.h"
#include "internal/context/context.h"

namespace calyra::bench {

class SeededHome {
 public:
  // `seed(path)` fills the history database at `path` and returns false on failure.
  template <class Seed>
  SeededHome(const std::string& name, Seed&& seed) {
    std::string templ = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    home_ = templ;
    ::setenv("HOME", home_.c_str(), 1);
    std::filesystem::create_directories(db().parent_path());
    if (!seed(db())) std::abort();
    app_ = NewApp();
    if (!app_->startupStores(Context())) std::abort();
    dispatcher_ = std::make_unique<bridge::Dispatcher>(bridge::appTable(app_));
  }
  ~SeededHome() {
    app_->shutdown();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  SeededHome(const SeededHome&) = delete;
  SeededHome& operator=(const SeededHome&) = delete;

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path db() const { return home_ / ".calyra" / "history.db"; }

  // Calls `name` through the bridge and waits for its result; the result's size in bytes.
  std::size_t call(const std::string& name, codec::Json args) {
    using namespace std::chrono_literals;
    bridge::Outbox outbox;
    dispatcher_->dispatch({codec::Json(++calls_), name, std::move(args)},
                          [&](std::string m) { outbox.push(std::move(m)); });
    for (;;)
      for (const auto& message : outbox.wait(30s)) return message.size();
  }

 private:
  std::filesystem::path home_;
  std::shared_ptr<App> app_;
  std::unique_ptr<bridge::Dispatcher> dispatcher_;
  int calls_ = 0;
};

}  // namespace calyra::bench
