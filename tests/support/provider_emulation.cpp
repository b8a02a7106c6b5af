/*
 * Answers like a chat model service in two wire formats, following a script that tests can replace
 * over HTTP. handle() serves control paths under "/__" first; other requests are recorded, checked
 * against the rejected keys and sent on to chat() or models() by the end of their path. Each
 * answer works from a copy of the script taken at its start. The hold flag and the generation
 * counter are how other threads influence an answer in progress: the first halts it at its next
 * waiting point, the second ends an endless stream.
 */
#include "tests/support/provider_emulation.h"

#include <chrono>
#include <thread>

#include "tests/support/recorded_streams.h"

namespace calyra::fake {
namespace {

using codec::Json;

// Without a "?" find() gives npos and the whole target is returned.
std::string pathOnly(const std::string& target) {
  return target.substr(0, target.find('?'));
}

bool endsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The x-api-key header wins over a bearer token; 7 is the length of "Bearer ".
std::string requestKey(const RecordedRequest& req) {
  if (auto key = req.header("x-api-key")) return *key;
  if (auto auth = req.header("authorization"); auth && auth->starts_with("Bearer "))
    return auth->substr(7);
  return "";
}

// The blank line at the end is what completes an event for the reader.
std::string sse(const Json& payload, std::string_view event = "") {
  std::string out;
  if (!event.empty()) out += "event: " + std::string(event) + "\n";
  return out + "data: " + codec::dump(payload) + "\n\n";
}

// A count of the script's usage object, or 0.
int count(const std::optional<Json>& usage, const char* key) {
  return usage ? usage->value(key, 0) : 0;
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& p : pieces) out += p;
  return out;
}

}  // namespace

// Either the whole script is accepted or none of it: a field of the wrong type gives nullopt, and
// the caller leaves the running script as it was. Absent fields keep the defaults of Script.
std::optional<Script> parseScript(const std::string& body) {
  auto parsed = codec::parse(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& j = *parsed;
  Script s;
  try {
    if (j.contains("pieces")) s.pieces = j["pieces"].get<std::vector<std::string>>();
    if (j.contains("delay_ms")) s.delayMs = j["delay_ms"].get<int>();
    if (j.contains("status")) s.status = j["status"].get<int>();
    // A null body counts as absent, so chat() goes on to build its usual answer.
    if (j.contains("body") && !j["body"].is_null()) s.body = j["body"].get<std::string>();
    if (j.contains("reject_keys")) s.rejectKeys = j["reject_keys"].get<std::vector<std::string>>();
    if (j.contains("models")) s.models = j["models"].get<std::vector<std::string>>();
    if (j.contains("endless")) s.endless = j["endless"].get<bool>();
    if (j.contains("reasoning")) s.reasoning = j["reasoning"].get<std::vector<std::string>>();
    if (j.contains("hold_after_reasoning"))
      s.holdAfterReasoning = j["hold_after_reasoning"].get<bool>();
    if (j.contains("finish_reason")) s.finishReason = j["finish_reason"].get<std::string>();
    // Usage that isn't an object is ignored, not refused.
    if (j.contains("usage") && j["usage"].is_object()) s.usage = j["usage"];
    if (j.contains("recorded")) {
      s.recorded = j["recorded"].get<std::string>();
      // chat() treats a name other than "reasoner" as the second recording, so unknown names have
      // to be stopped here.
      if (s.recorded != "reasoner" && s.recorded != "claude-max-tokens") return std::nullopt;
    }
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return s;
}

Handler ProviderEmulation::handler() {
  // The handler shares ownership, so the emulation outlives its creator's pointer for as long as a
  // server keeps the handler. The object must already be held by a shared_ptr.
  return [self = shared_from_this()](const RecordedRequest& req, Exchange& ex) {
    self->handle(req, ex);
  };
}

void ProviderEmulation::setScript(Script script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
  // The new number tells an endless stream started under the earlier script to finish.
  ++generation_;
}

void ProviderEmulation::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void ProviderEmulation::release() {
  std::lock_guard lock(mutex_);
  held_ = false;
}

// Also lets go of held answers and, through the generation, ends endless streams.
void ProviderEmulation::reset() {
  std::lock_guard lock(mutex_);
  script_ = Script{};
  ++generation_;
  held_ = false;
  requests_ = Json::array();
}

Json ProviderEmulation::requestsJson() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

Script ProviderEmulation::script() const {
  std::lock_guard lock(mutex_);
  return script_;
}

// Checks the flag every 10 ms and drops the lock in between, so a release arriving on another
// connection can get in. False means the server is stopping and the caller should give up its
// answer.
bool ProviderEmulation::waitWhileHeld(Exchange& ex) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!held_) return true;
    }
    if (!ex.pause(std::chrono::milliseconds(10))) return false;
  }
}

void ProviderEmulation::handle(const RecordedRequest& req, Exchange& ex) {
  const std::string path = pathOnly(req.path);
  const Json ok = {{"ok", true}};
  // Control requests are answered before recording and the key check, so they don't show up in the
  // recorded list and need no key. The successful POST branches fall through to one shared {"ok":
  // true} answer.
  if (path.starts_with("/__")) {
    if (req.method == "POST" && path == "/__script") {
      auto script = parseScript(req.body);
      if (!script) {
        ex.write(response(400, R"({"error":"invalid script"})"));
        return;
      }
      setScript(std::move(*script));
    } else if (req.method == "POST" && path == "/__hold") {
      hold();
    } else if (req.method == "POST" && path == "/__release") {
      release();
    } else if (req.method == "POST" && path == "/__reset") {
      reset();
    } else if (req.method == "GET" && path == "/__requests") {
      ex.write(response(200, codec::dump(requestsJson())));
      return;
    } else {
      ex.write(response(404, R"({"error":"not found"})"));
      return;
    }
    ex.write(response(200, codec::dump(ok)));
    return;
  }

  {
    Json headers = Json::object();
    // Names keep the letter case they came in. A header repeated with the same spelling keeps its
    // last value, as this is a JSON object.
    for (const auto& [k, v] : req.headers) headers[k] = v;
    std::lock_guard lock(mutex_);
    // Recorded ahead of the key check, so refused requests are listed too.
    requests_.push_back(
        {{"method", req.method}, {"path", req.path}, {"headers", headers}, {"body", req.body}});
  }

  const Script s = script();
  const std::string key = requestKey(req);
  for (const auto& rejected : s.rejectKeys) {
    if (key == rejected) {
      ex.write(response(
          401, R"({"error":{"type":"authentication_error","message":"invalid api key"}})"));
      return;
    }
  }
  // Only the end of the path is compared, so a base address with a prefix such as "/v1" works
  // unchanged.
  if (req.method == "POST" && endsWith(path, "/chat/completions")) return chat(req, ex, false);
  if (req.method == "POST" && endsWith(path, "/messages")) return chat(req, ex, true);
  // The longer ending "/messages/models" selects the second list format; both endings pass the
  // first test.
  if (req.method == "GET" && endsWith(path, "/models"))
    return models(req, ex, endsWith(path, "/messages/models"));
  ex.write(response(404, R"({"error":"not found"})"));
}

void ProviderEmulation::chat(const RecordedRequest& req, Exchange& ex, bool claude) {
  // The generation is read before the script. If a new script arrives between the two lines, an
  // endless stream sees a changed number and ends at once; in the opposite order it could keep
  // sending the old pieces under the new number.
  const unsigned long generation = generation_;
  const Script s = script();
  auto parsed = codec::parse(req.body);
  // A body that isn't a JSON object is treated as an empty one, which gives an unstreamed answer.
  const Json request = parsed && parsed->is_object() ? *parsed : Json::object();
  const bool streamed = request.value("stream", false);
  // A service names a more specific model than the one asked for.
  const std::string model = request.value("model", std::string()) + "-20990101";

  // The hold comes before errors and fixed bodies too. The script was copied above, so changing it
  // during the hold doesn't alter this answer.
  if (!waitWhileHeld(ex)) return;
  if (s.status != 200) {
    ex.write(response(s.status,
                      s.body.value_or(R"({"error":{"type":"api_error","message":"scripted"}})")));
    return;
  }
  // A fixed body goes out whole with a Content-Length, even for a streamed request; only the
  // content type differs.
  if (s.body) {
    ex.write(response(200, *s.body, streamed ? "text/event-stream" : "application/json"));
    return;
  }
  // The plain answer joins the pieces and uses fixed stop reasons; delays, reasoning and usage
  // apply to streams only.
  if (!streamed) {
    Json answer;
    if (claude) {
      answer = {{"id", "msg_fake"},
                {"type", "message"},
                {"role", "assistant"},
                {"model", model},
                {"content", Json::array({{{"type", "text"}, {"text", joined(s.pieces)}}})},
                {"stop_reason", "end_turn"}};
    } else {
      answer = {{"id", "chatcmpl-fake"},
                {"object", "chat.completion"},
                {"model", model},
                {"choices",
                 Json::array({{{"index", 0},
                               {"message", {{"role", "assistant"}, {"content", joined(s.pieces)}}},
                               {"finish_reason", "stop"}}})}};
    }
    ex.write(response(200, codec::dump(answer)));
    return;
  }

  // From here on, returning early leaves the chunked body without its end marker, so the client
  // sees a dropped stream.
  if (!ex.write(streamHead(200))) return;
  if (!s.recorded.empty()) {
    const std::string_view body =
        s.recorded == "reasoner" ? kReasonerStream : kClaudeMaxTokensStream;
    // Event by event, so that a delay shows each on its own.
    for (std::size_t at = 0; at < body.size();) {
      // Takes the text up to and including the next blank line. For "data: a\n\ndata: b\n\n", 18
      // bytes long, the ends are 9 and 18. If no blank line is left, the minimum picks size - 2
      // and the remainder goes out as the last event.
      const std::size_t end = std::min(body.find("\n\n", at), body.size() - 2) + 2;
      if (!waitWhileHeld(ex)) return;
      if (s.delayMs > 0 && !ex.pause(std::chrono::milliseconds(s.delayMs))) return;
      if (!ex.write(chunk(std::string(body.substr(at, end - at))))) return;
      at = end;
    }
    ex.write(lastChunk());
    return;
  }
  const Json chatHead = {
      {"id", "chatcmpl-fake"}, {"object", "chat.completion.chunk"}, {"model", model}};
  // Copies the common fields, so frames of one stream share the same id and model.
  auto chatFrame = [&](Json choices) {
    Json frame = chatHead;
    frame["choices"] = std::move(choices);
    return frame;
  };
  if (claude) {
    Json message = {{"id", "msg_fake"}, {"model", model}, {"role", "assistant"}};
    if (s.usage)
      message["usage"] = {{"input_tokens", count(s.usage, "input")},
                          {"cache_read_input_tokens", count(s.usage, "cached")},
                          {"output_tokens", 1}};
    ex.write(chunk(sse({{"type", "message_start"}, {"message", message}}, "message_start")));
  }
  // Content blocks are numbered in order: with reasoning the thinking block is 0 and the text
  // block 1, without it the text block is 0.
  int block = 0;
  if (!s.reasoning.empty()) {
    if (claude)
      ex.write(chunk(sse({{"type", "content_block_start"},
                          {"index", block},
                          {"content_block", {{"type", "thinking"}, {"thinking", ""}}}},
                         "content_block_start")));
    for (const std::string& piece : s.reasoning) {
      if (!waitWhileHeld(ex)) return;
      if (s.delayMs > 0 && !ex.pause(std::chrono::milliseconds(s.delayMs))) return;
      const std::string frame =
          claude ? sse({{"type", "content_block_delta"},
                        {"index", block},
                        {"delta", {{"type", "thinking_delta"}, {"thinking", piece}}}},
                       "content_block_delta")
                 : sse(chatFrame(Json::array(
                       {{{"index", 0},
                         {"delta", {{"content", nullptr}, {"reasoning_content", piece}}},
                         {"finish_reason", nullptr}}})));
      if (!ex.write(chunk(frame))) return;
    }
    // The thinking block is closed before the text block opens, and the index moves on with it.
    if (claude) {
      ex.write(
          chunk(sse({{"type", "content_block_stop"}, {"index", block}}, "content_block_stop")));
      ++block;
    }
    // Sets the shared flag, so other answers wait as well until a release or reset. This stream
    // stops at its next waitWhileHeld(), before any text piece.
    if (s.holdAfterReasoning) hold();
  }
  if (claude)
    ex.write(chunk(sse({{"type", "content_block_start"},
                        {"index", block},
                        {"content_block", {{"type", "text"}, {"text", ""}}}},
                       "content_block_start")));
  // An endless stream goes round its pieces until the script changes, then ends as usual.
  const bool endless = s.endless && !s.pieces.empty();
  // The index wraps round: with two pieces, steps 0, 1, 2 send pieces 0, 1, 0. The non-empty check
  // above keeps an endless script without pieces from dividing by zero here. A script that isn't
  // endless ends after its last piece.
  for (std::size_t i = 0; endless ? generation_ == generation : i < s.pieces.size(); ++i) {
    const std::string& piece = s.pieces[i % s.pieces.size()];
    if (!waitWhileHeld(ex)) return;
    if (s.delayMs > 0 && !ex.pause(std::chrono::milliseconds(s.delayMs))) return;
    std::string frame =
        claude ? sse({{"type", "content_block_delta"},
                      {"index", block},
                      {"delta", {{"type", "text_delta"}, {"text", piece}}}},
                     "content_block_delta")
               : sse(chatFrame(Json::array({{{"index", 0}, {"delta", {{"content", piece}}}}})));
    if (!ex.write(chunk(frame))) return;
  }
  // Needed for a script with reasoning but no pieces: the loop above doesn't run then, and a hold
  // would otherwise not stop the ending.
  if (!waitWhileHeld(ex)) return;
  if (claude) {
    Json messageDelta = {
        {"type", "message_delta"},
        {"delta", {{"stop_reason", s.finishReason.empty() ? "end_turn" : s.finishReason}}}};
    if (s.usage) messageDelta["usage"] = {{"output_tokens", count(s.usage, "output")}};
    // The three closing events share one chunk, so a client must split on blank lines and not on
    // reads.
    ex.write(chunk(sse({{"type", "content_block_stop"}, {"index", block}}, "content_block_stop") +
                   sse(messageDelta, "message_delta") +
                   sse({{"type", "message_stop"}}, "message_stop")));
  } else {
    std::string tail = sse(chatFrame(
        Json::array({{{"index", 0},
                      {"delta", Json::object()},
                      {"finish_reason", s.finishReason.empty() ? "stop" : s.finishReason}}})));
    if (s.usage) {
      // Usage travels in a frame of its own with empty choices, after the one that carries the
      // finish reason.
      Json last = chatFrame(Json::array());
      const int input = count(s.usage, "input");
      const int output = count(s.usage, "output");
      // With input 10, cached 4 and output 3, the total is 13, the cache hits 4 and the misses 6.
      last["usage"] = {{"prompt_tokens", input},
                       {"completion_tokens", output},
                       {"total_tokens", input + output},
                       {"prompt_cache_hit_tokens", count(s.usage, "cached")},
                       {"prompt_cache_miss_tokens", input - count(s.usage, "cached")}};
      tail += sse(last);
    }
    ex.write(chunk(tail + "data: [DONE]\n\n"));
  }
  ex.write(lastChunk());
}

// Lists the scripted model names in the chosen format. It doesn't wait on a hold, so the list
// stays available while chats are halted.
void ProviderEmulation::models(const RecordedRequest&, Exchange& ex, bool claude) {
  const Script s = script();
  Json data = Json::array();
  for (const auto& id : s.models) {
    if (claude)
      data.push_back({{"type", "model"}, {"id", id}, {"display_name", "Fake " + id}});
    else
      data.push_back({{"id", id}, {"object", "model"}, {"owned_by", "fake"}});
  }
  Json answer = {{"data", data}};
  if (!claude) answer = {{"object", "list"}, {"data", data}};
  ex.write(response(200, codec::dump(answer)));
}

}  // namespace calyra::fake
