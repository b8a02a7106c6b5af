#pragma once

// A scripted stand-in for the model services, served by a FakeProvider: the chat-completions
// form (DeepSeek, OpenCode) and the Claude Messages form, under any path prefix, plus a small
// control API through which a test sets how the next chat requests are answered. The control
// API is described with the calyra-fake-provider executable, which serves exactly this.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/codec/json.h"
#include "tests/support/fake_provider.h"

namespace calyra::fake {

// How chat requests are answered.
struct Script {
  std::vector<std::string> pieces = {"Hello", " from", " the fake provider."};
  int delayMs = 0;                      // before each streamed piece
  int status = 200;                     // any other status answers with `body` (or a small error)
  std::optional<std::string> body;      // with status 200: the whole answer body, verbatim
  bool endless = false;                 // a stream repeats its pieces until the script changes
  std::vector<std::string> rejectKeys;  // keys answered with 401, for every provider request
  std::vector<std::string> models = {"fake-model-a", "fake-model-b"};
  // Reasoning pieces streamed before the answer's (chat: reasoning_content with content null;
  // Claude: a thinking block); with holdAfterReasoning the stream then stalls as /__hold does,
  // until /__release.
  std::vector<std::string> reasoning;
  bool holdAfterReasoning = false;
  // The finish reason of a stream; empty: "stop" (chat) or "end_turn" (Claude).
  std::string finishReason;
  // Token counts reported by a stream (chat: a last chunk with empty choices; Claude:
  // message_start and message_delta); none when absent.
  std::optional<codec::Json> usage;
  // The name of a stream of recorded_streams.h ("reasoner", "claude-max-tokens") sent instead
  // of a built one, event by event, with delayMs before each.
  std::string recorded;
};

// Thread-safe: every connection thread of the server calls into it.
class ProviderEmulation : public std::enable_shared_from_this<ProviderEmulation> {
 public:
  static std::shared_ptr<ProviderEmulation> create() {
    return std::shared_ptr<ProviderEmulation>(new ProviderEmulation());
  }

  // The handler to give to a FakeProvider; it keeps this emulation alive.
  Handler handler();

  void setScript(Script script);
  void hold();
  void release();
  void reset();
  // The provider requests received so far (control requests excluded), as the JSON array
  // that GET /__requests answers.
  codec::Json requestsJson() const;

 private:
  ProviderEmulation() = default;
  void handle(const RecordedRequest& req, Exchange& ex);
  void chat(const RecordedRequest& req, Exchange& ex, bool claude);
  void models(const RecordedRequest& req, Exchange& ex, bool claude);
  bool waitWhileHeld(Exchange& ex);
  Script script() const;

  mutable std::mutex mutex_;
  Script script_;
  bool held_ = false;
  // Counts script changes, so an endless stream can tell when to end.
  std::atomic<unsigned long> generation_ = 0;
  codec::Json requests_ = codec::Json::array();
};

// Parses the body of POST /__script; nullopt when it is not a JSON object of that form.
std::optional<Script> parseScript(const std::string& body);

}  // namespace calyra::fake
