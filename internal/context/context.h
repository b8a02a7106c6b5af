#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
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
  // Receives an event whose one data item is a text. Optional: a streamed answer emits one
  // such event per piece, and a channel that can write the text straight into its message
  // spares building a JSON array for each.
  using TextEmitter = std::function<void(const std::string& name, std::string_view text)>;

  Context() = default;
  Context(std::stop_token stop, Emitter emitter, TextEmitter textEmitter = {})
      : stop_(std::move(stop)),
        emitter_(std::move(emitter)),
        textEmitter_(std::move(textEmitter)) {}

  const std::stop_token& stop() const { return stop_; }
  bool stopRequested() const { return stop_.stop_requested(); }

  // Emits an event; with no channel attached (a context not yet set) nothing happens.
  void emit(const std::string& name, codec::Json items = codec::Json::array()) const {
    if (emitter_) emitter_(name, std::move(items));
  }

  // Emits an event with the one data item `text`: the same event as emit(name, [text]).
  void emitText(const std::string& name, std::string_view text) const {
    if (textEmitter_)
      textEmitter_(name, text);
    else if (emitter_)
      emitter_(name, codec::Json::array({std::string(text)}));
  }

 private:
  std::stop_token stop_;
  Emitter emitter_;
  TextEmitter textEmitter_;
};

}  // namespace calyra
