// Non-streamed answers from a hostile service: nesting far past any real answer, and a body
// that never ends. Neither may crash the process or hold memory of its size.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/providers/claude.h"
#include "internal/providers/deepseek.h"
#include "internal/providers/opencode.h"
#include "tests/providers/helpers.h"
#include "tests/support/fake_provider.h"

namespace {

using calyra::Result;
using calyra::Status;
using calyra::providers::ClaudeProvider;
using calyra::providers::LLMProvider;
using calyra::providers::Model;
using calyra::providers::NewClaudeProvider;
using calyra::providers::NewDeepSeekProvider;
using calyra::providers::NewOpenCodeProvider;
using calyra::providers::OpenCodeProvider;
using namespace calyra::fake;
using namespace std::chrono_literals;
using provider_tests::contextOf;

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// One answer that every non-streamed request decodes: chat completions, a Claude message and
// both model lists.
std::string answerWith(const std::string& inside) {
  return R"({"object":"list","a":1,"x":)" + inside +
         R"(,"data":[{"id":"m1","display_name":"M1"}],"choices":[{"message":{"content":"hi"}}],)"
         R"("content":[{"type":"text","text":"hi"}],"z":1})";
}

// Each non-streamed request; what it gives, as text, or its error's text.
struct Path {
  const char* name;
  std::function<std::string(const std::string& url)> run;
};

std::string modelIds(const Result<std::vector<Model>>& models) {
  if (!models) return "error: " + models.error().text();
  std::string ids;
  for (const Model& m : *models) ids += m.ID + ",";
  return ids;
}

std::string textOf(const Result<calyra::providers::ChatResponse>& answer) {
  return answer ? answer->Content : "error: " + answer.error().text();
}

std::string statusOf(const Status& st) {
  return st ? "ok" : "error: " + st.error().text();
}

const std::string kOpenCodeDefaults = modelIds(OpenCodeProvider::defaultModels());
const std::string kClaudeDefaults = modelIds(ClaudeProvider::defaultModels());

const Path kPaths[] = {
    {"opencode chat",
     [](const std::string& url) {
       return textOf(NewOpenCodeProvider("k", url)->Chat(contextOf(), "m", {{"user", "u"}}));
     }},
    {"deepseek chat",
     [](const std::string& url) {
       return textOf(NewDeepSeekProvider("k", url)->Chat(contextOf(), "m", {{"user", "u"}}));
     }},
    {"claude chat",
     [](const std::string& url) {
       return textOf(NewClaudeProvider("k", url)->Chat(contextOf(), "m", {{"user", "u"}}));
     }},
    {"opencode models",
     [](const std::string& url) {
       return modelIds(NewOpenCodeProvider("k", url)->ListModels(contextOf()));
     }},
    {"claude models",
     [](const std::string& url) {
       return modelIds(NewClaudeProvider("k", url)->ListModels(contextOf()));
     }},
    {"opencode key check",
     [](const std::string& url) {
       return statusOf(NewOpenCodeProvider("k", url)->ValidateKey(contextOf()));
     }},
    {"deepseek key check",
     [](const std::string& url) {
       return statusOf(NewDeepSeekProvider("k", url)->ValidateKey(contextOf()));
     }},
    {"claude key check",
     [](const std::string& url) {
       return statusOf(NewClaudeProvider("k", url)->ValidateKey(contextOf()));
     }},
};

// What each path gives for an answer it cannot decode, where `error` is the decoder's words:
// the chats and Claude's key check fail with the client's prefix, the model lists fall back to
// the built-in ones, and OpenCode's key check takes any answer of status 200 as a good key.
std::vector<std::string> refused(const std::string& error) {
  return {"error: opencode: " + error,
          "error: deepseek: " + error,
          "error: claude: " + error,
          kOpenCodeDefaults,
          kClaudeDefaults,
          "ok",
          "error: deepseek: " + error,
          "error: claude: " + error};
}

TEST(ProviderAnswers, NestingAtEveryDepth) {
  for (std::size_t depth : {10u, 256u, 257u, 100'000u, 1'000'000u}) {
    SCOPED_TRACE(depth);
    // The answer object is the first level.
    const std::string body = answerWith(nested(depth - 1));
    FakeProvider server([&](const RecordedRequest&, Exchange& ex) {
      ex.write(response(200, body, "application/json"));
    });
    const std::vector<std::string> expected =
        depth <= 256 ? std::vector<std::string>{"hi", "hi", "hi", "m1,", "m1,", "ok", "ok", "ok"}
                     : refused("decode: json: nesting deeper than 256 levels");
    for (std::size_t i = 0; i < std::size(kPaths); ++i) {
      SCOPED_TRACE(kPaths[i].name);
      EXPECT_EQ(kPaths[i].run(server.url()), expected[i]);
    }
  }
}

long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

TEST(ProviderAnswers, EndlessBodiesAreCutAtTheLimitAndTheirConnectionClosed) {
  std::atomic<int> ended = 0;
  // A model list that never ends: its first 16 MiB would decode if it stopped there.
  FakeProvider server([&](const RecordedRequest&, Exchange& ex) {
    std::string piece;
    for (int i = 0; i < 2000; ++i) piece += R"({"id":"model-)" + std::to_string(i) + R"("},)";
    if (ex.write(streamHead(200, "application/json")) && ex.write(chunk(R"({"data":[)"))) {
      while (!ex.stopping() && ex.write(chunk(piece))) {
      }
    }
    ++ended;  // the client has closed the connection
  });
  const std::vector<std::string> expected = refused("answer too large");
  for (std::size_t i = 0; i < std::size(kPaths); ++i) {
    SCOPED_TRACE(kPaths[i].name);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
    const long before = statusKiB("VmRSS:");
    EXPECT_EQ(kPaths[i].run(server.url()), expected[i]);
    // The body is held up to the limit once; a copy or two on the way is all that is allowed.
    EXPECT_LT(statusKiB("VmHWM:") - before, 64 * 1024);
    // Each request's writer learns that its reader has gone.
    for (int waited = 0; ended < int(i + 1) && waited < 3000; ++waited)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ended, int(i + 1));
  }
}

}  // namespace
