#include "tests/support/provider_emulation.h"

#include <chrono>
#include <thread>

namespace calyra::fake {
namespace {

using codec::Json;

std::string pathOnly(const std::string& target) {
  return target.substr(0, target.find('?'));
}

bool endsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string requestKey(const RecordedRequest& req) {
  if (auto key = req.header("x-api-key")) return *key;
  if (auto auth = req.header("authorization"); auth && auth->starts_with("Bearer "))
    return auth->substr(7);
  return "";
}

std::string sse(const Json& payload, std::string_view event = "") {
  std::string out;
  if (!event.empty()) out += "event: " + std::string(event) + "\n";
  return out + "data: " + codec::dump(payload) + "\n\n";
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& p : pieces) out += p;
  return out;
}

}  // namespace

std::optional<Script> parseScript(const std::string& body) {
  auto parsed = codec::parse(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& j = *parsed;
  Script s;
  try {
    if (j.contains("pieces")) s.pieces = j["pieces"].get<std::vector<std::string>>();
    if (j.contains("delay_ms")) s.delayMs = j["delay_ms"].get<int>();
    if (j.contains("status")) s.status = j["status"].get<int>();
    if (j.contains("body") && !j["body"].is_null()) s.body = j["body"].get<std::string>();
    if (j.contains("reject_keys")) s.rejectKeys = j["reject_keys"].get<std::vector<std::string>>();
    if (j.contains("models")) s.models = j["models"].get<std::vector<std::string>>();
    if (j.contains("endless")) s.endless = j["endless"].get<bool>();
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return s;
}

Handler ProviderEmulation::handler() {
  return [self = shared_from_this()](const RecordedRequest& req, Exchange& ex) {
    self->handle(req, ex);
  };
}

void ProviderEmulation::setScript(Script script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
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
    for (const auto& [k, v] : req.headers) headers[k] = v;
    std::lock_guard lock(mutex_);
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
  if (req.method == "POST" && endsWith(path, "/chat/completions")) return chat(req, ex, false);
  if (req.method == "POST" && endsWith(path, "/messages")) return chat(req, ex, true);
  if (req.method == "GET" && endsWith(path, "/models"))
    return models(req, ex, endsWith(path, "/messages/models"));
  ex.write(response(404, R"({"error":"not found"})"));
}

void ProviderEmulation::chat(const RecordedRequest& req, Exchange& ex, bool claude) {
  const unsigned long generation = generation_;
  const Script s = script();
  auto parsed = codec::parse(req.body);
  const Json request = parsed && parsed->is_object() ? *parsed : Json::object();
  const bool streamed = request.value("stream", false);
  // A service names a more specific model than the one asked for.
  const std::string model = request.value("model", std::string()) + "-20990101";

  if (!waitWhileHeld(ex)) return;
  if (s.status != 200) {
    ex.write(response(s.status,
                      s.body.value_or(R"({"error":{"type":"api_error","message":"scripted"}})")));
    return;
  }
  if (s.body) {
    ex.write(response(200, *s.body, streamed ? "text/event-stream" : "application/json"));
    return;
  }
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

  if (!ex.write(streamHead(200))) return;
  if (claude) {
    ex.write(chunk(sse({{"type", "message_start"},
                        {"message", {{"id", "msg_fake"}, {"model", model}, {"role", "assistant"}}}},
                       "message_start") +
                   sse({{"type", "content_block_start"},
                        {"index", 0},
                        {"content_block", {{"type", "text"}, {"text", ""}}}},
                       "content_block_start")));
  }
  // An endless stream goes round its pieces until the script changes, then ends as usual.
  const bool endless = s.endless && !s.pieces.empty();
  for (std::size_t i = 0; endless ? generation_ == generation : i < s.pieces.size(); ++i) {
    const std::string& piece = s.pieces[i % s.pieces.size()];
    if (!waitWhileHeld(ex)) return;
    if (s.delayMs > 0 && !ex.pause(std::chrono::milliseconds(s.delayMs))) return;
    std::string frame =
        claude ? sse({{"type", "content_block_delta"},
                      {"index", 0},
                      {"delta", {{"type", "text_delta"}, {"text", piece}}}},
                     "content_block_delta")
               : sse({{"id", "chatcmpl-fake"},
                      {"object", "chat.completion.chunk"},
                      {"model", model},
                      {"choices", Json::array({{{"index", 0}, {"delta", {{"content", piece}}}}})}});
    if (!ex.write(chunk(frame))) return;
  }
  if (!waitWhileHeld(ex)) return;
  if (claude) {
    ex.write(chunk(sse({{"type", "content_block_stop"}, {"index", 0}}, "content_block_stop") +
                   sse({{"type", "message_delta"}, {"delta", {{"stop_reason", "end_turn"}}}},
                       "message_delta") +
                   sse({{"type", "message_stop"}}, "message_stop")));
  } else {
    ex.write(chunk("data: [DONE]\n\n"));
  }
  ex.write(lastChunk());
}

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
