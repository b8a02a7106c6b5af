#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <utility>

#include "internal/codec/json.h"

namespace calyra {

// The application context that the shell hands to App::startup: a stop token that cancels every
// provider request bound to it, and the channel through which the backend emits named events
// to the page. Copyable; copies share the same token and channel. Any thread may use it.
class Context {
 public:
  // Receives an event's name and its data items (a JSON array).
  using Emitter = std::function<void(const std::string& name, codec::Json items)>;

  Context() = default;
  Context(std::stop_token stop, Emitter emitter)
      : stop_(std::move(stop)), emitter_(std::move(emitter)) {}

  const std::stop_token& stop() const { return stop_; }
  bool stopRequested() const { return stop_.stop_requested(); }

  // Emits an event; with no channel attached (a context not yet set) nothing happens.
  void emit(const std::string& name, codec::Json items = codec::Json::array()) const {
    if (emitter_) emitter_(name, std::move(items));
  }

 private:
  std::stop_token stop_;
  Emitter emitter_;
};

}  // namespace calyra
