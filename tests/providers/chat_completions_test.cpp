/*
 * Runs the DeepSeek and OpenCode clients against local fake servers and pins what goes over the
 * wire and what comes back as text, pieces or errors. Tests declared with TEST_P run once per
 * client through a table of factories, so behaviour the two share is written down once, while
 * model lists and key checks differ and have their own tests. A typical test starts a server with
 * a canned or emulated reply, builds a client on its URL, makes one call and compares the result,
 * sometimes with the requests the server recorded. Expected errors are compared as text, so
 * rewording a message in a client breaks tests here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "internal/providers/deepseek.h"
#include "internal/providers/opencode.h"
#include "tests/providers/helpers.h"
#include "tests/support/fake_provider.h"
#include "tests/support/provider_emulation.h"

namespace {

using calyra::Status;
using calyra::providers::ChatResponse;
using calyra::providers::LLMProvider;
using calyra::providers::Message;
using calyra::providers::Model;
using calyra::providers::NewDeepSeekProvider;
using calyra::providers::NewOpenCodeProvider;
using calyra::providers::OpenCodeProvider;
using namespace calyra::fake;
using namespace std::chrono_literals;
using provider_tests::chatDelta;
using provider_tests::contextOf;
using provider_tests::event;
using provider_tests::Pieces;
using provider_tests::scripted;

// One client under test. The name does double duty: it is the suffix of the generated test names
// and, with a colon, the prefix expected on that client's errors, so it must match the client's
// own wording exactly.
struct Family {
  const char* name;
  std::shared_ptr<LLMProvider> (*make)(std::string key, std::string endpoint);
};

// The lambdas capture nothing, so they convert to the plain function pointer in the table. Their
// return type is spelled out because that conversion needs the exact base-class pointer type, not
// whatever type the factory returns.
const Family kFamilies[] = {
    {"deepseek",
     [](std::string k, std::string e) -> std::shared_ptr<LLMProvider> {
       return NewDeepSeekProvider(std::move(k), std::move(e));
     }},
    {"opencode",
     [](std::string k, std::string e) -> std::shared_ptr<LLMProvider> {
       return NewOpenCodeProvider(std::move(k), std::move(e));
     }},
};

class ChatCompletions : public ::testing::TestWithParam<Family> {
 protected:
  // Builds a new client on each call, so no client state carries over between two calls within a
  // test.
  std::shared_ptr<LLMProvider> client(const std::string& endpoint,
                                      const std::string& key = "sk-1") {
    return GetParam().make(key, endpoint);
  }
  std::string prefix() const { return std::string(GetParam().name) + ": "; }
};

// GoogleTest accepts only letters, digits and underscores in these suffixes and requires them to
// be unique, which limits what a new table entry may be called.
INSTANTIATE_TEST_SUITE_P(Both, ChatCompletions, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ChatCompletions, RequestsHaveTheExactBodyAndHeaders) {
  auto emulation = ProviderEmulation::create();
  FakeProvider server(emulation->handler());
  const std::vector<Message> conversation = {{"user", "u1"}, {"system", "paths"}, {"user", "u2"}};
  auto answer = client(server.url() + "/v1")->Chat(contextOf(), "model-x", conversation);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(*answer, (ChatResponse{"Hello from the fake provider.", "model-x"}));
  Pieces pieces;
  // The second request varies three things at once: a trailing slash on the endpoint, an empty key
  // and an empty conversation. The assertions on the second recorded request below depend on each
  // of them.
  ASSERT_TRUE(
      client(server.url() + "/v1/", "")->ChatStream(contextOf(), "m", {}, pieces.callback()));
  EXPECT_EQ(pieces.got, (std::vector<std::string>{"Hello", " from", " the fake provider."}));

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/v1/chat/completions");
  // Compared as a string, not as parsed JSON, so key order and the absence of spaces are part of
  // the expectation. The system message must also keep its place between the two user messages.
  EXPECT_EQ(
      reqs[0].body,
      R"({"model":"model-x","messages":[{"role":"user","content":"u1"},)"
      R"({"role":"system","content":"paths"},{"role":"user","content":"u2"}],"stream":false})");
  EXPECT_EQ(reqs[0].header("authorization"), "Bearer sk-1");
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");
  // libcurl adds an Accept header of its own by default, so its absence has to be checked; only
  // the streamed request is expected to carry one.
  EXPECT_FALSE(reqs[0].header("accept"));
  EXPECT_FALSE(reqs[0].header("x-api-key"));

  EXPECT_EQ(reqs[1].path, "/v1//chat/completions");  // paths are appended as plain text
  EXPECT_EQ(reqs[1].body, R"({"model":"m","messages":[],"stream":true})");
  EXPECT_EQ(reqs[1].header("authorization"), "Bearer");  // "Bearer " + empty key, as received
  EXPECT_EQ(reqs[1].header("accept"), "text/event-stream");
}

TEST_P(ChatCompletions, WholeAnswers) {
  struct Case {
    std::string reply;
    std::string text;
    std::string error;  // after the prefix; "*" for "no choices" of OpenCode only
  };
  // The second case has a further JSON value after the answer, which is ignored. Status 204 shows
  // that a success code other than 200 is still an error, and its empty body leaves nothing after
  // the colon.
  const std::vector<Case> cases = {
      {response(200,
                R"({"choices":[{"message":{"content":"one"}},{"message":{"content":"two"}}]})"),
       "one", ""},
      {response(200, R"({"choices":[{"message":{"content":"x"}}]}{"more":1})"), "x", ""},
      {response(200, R"({"choices":[]})"), "", "*"},
      {response(200, R"({"model":"m"})"), "", "*"},
      {response(204, ""), "", "status 204: "},
      {response(401, R"({"error":"key"})"), "", R"(status 401: {"error":"key"})"},
      {response(200, "<html>"), "", "decode: json: "},
  };
  for (const Case& c : cases) {
    FakeProvider server(replay({c.reply}));
    auto answer = client(server.url())->Chat(contextOf(), "m", {{"user", "q"}});
    const bool noChoicesFails = std::string(GetParam().name) == "opencode";
    // The star splits the two clients: for an answer without choices, DeepSeek is expected to
    // succeed with empty text, while OpenCode takes the next branch and must fail.
    if (c.error.empty() || (c.error == "*" && !noChoicesFails)) {
      ASSERT_TRUE(answer) << c.reply << " → " << answer.error().text();
      EXPECT_EQ(answer->Content, c.text);
    } else if (c.error == "*") {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().text(), "opencode: no choices");
    } else {
      ASSERT_FALSE(answer) << c.reply;
      EXPECT_TRUE(answer.error().text().starts_with(prefix() + c.error)) << answer.error().text();
    }
  }

  // This endpoint cannot form a URL, so the failure comes while the request is being built and
  // carries a different prefix from the connection failure that follows.
  auto unbuildable = client("::")->Chat(contextOf(), "m", {});
  ASSERT_FALSE(unbuildable);
  EXPECT_TRUE(unbuildable.error().text().starts_with(prefix() + "create request: "));
  auto unsent = client("http://127.0.0.1:9/v1", "sk-secret-2")->Chat(contextOf(), "m", {});
  ASSERT_FALSE(unsent);
  EXPECT_TRUE(unsent.error().text().starts_with(
      prefix() + "request: POST http://127.0.0.1:9/v1/chat/completions: "));
  // The error quotes the method and URL for diagnosis, but the key must not leak into text that
  // may be shown or logged.
  EXPECT_EQ(unsent.error().text().find("sk-secret-2"), std::string::npos);
  ASSERT_NE(unsent.error().cause(), nullptr);
}

TEST_P(ChatCompletions, StreamedAnswers) {
  // Ends at [DONE]; what follows is not read.
  FakeProvider done(
      stream({chatDelta("a") + chatDelta("b"), "data: [DONE]\n\n", chatDelta("late")}));
  Pieces pieces;
  ASSERT_TRUE(client(done.url())->ChatStream(contextOf(), "m", {}, pieces.callback()));
  EXPECT_EQ(pieces.got, (std::vector<std::string>{"a", "b"}));

  // Refused: the status and body, no piece.
  FakeProvider refused(replay({response(401, R"({"error":{"message":"bad key"}})")}));
  Pieces none;
  auto st = client(refused.url())->ChatStream(contextOf(), "m", {}, none.callback());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), prefix() + R"(status 401: {"error":{"message":"bad key"}})");
  EXPECT_TRUE(none.got.empty());

  // The connection breaks: the pieces before it, then the reading error itself, unprefixed.
  FakeProvider dropping(stream({chatDelta("x"), chatDelta("y")}, 10ms, /*drop=*/true));
  Pieces cut;
  st = client(dropping.url())->ChatStream(contextOf(), "m", {}, cut.callback());
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().text().starts_with("read body: ")) << st.error().text();
  EXPECT_EQ(cut.got, (std::vector<std::string>{"x", "y"}));

  // The callback's error ends the stream unchanged.
  FakeProvider more(stream({chatDelta("1"), chatDelta("2"), chatDelta("3")}, 10ms));
  // Counts calls to prove that after the callback fails on the first piece it is not called again,
  // although the server has two more to send.
  int calls = 0;
  st = client(more.url())->ChatStream(contextOf(), "m", {}, [&](const std::string&) -> Status {
    ++calls;
    return calyra::fail("no listener");
  });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "no listener");
  EXPECT_EQ(calls, 1);
}

TEST_P(ChatCompletions, LineLimitOverTheWire) {
  // A data line of exactly 65,536 bytes with its LF passes; one byte more ends the stream.
  const std::string head = R"(data: {"choices":[{"delta":{"content":")";
  const std::string tail = R"("}}]})";
  // The 1 is the LF that ends the line. With 39 bytes of head and 5 of tail, 65536 - 1 - 39 - 5
  // leaves 65,491 bytes of content for the longest line that passes.
  const std::string fits(65536 - 1 - head.size() - tail.size(), 'x');
  for (bool over : {false, true}) {
    const std::string content = fits + (over ? "x" : "");
    const std::string line = head + content + tail + "\n";
    ASSERT_EQ(line.size(), over ? 65537u : 65536u);
    // The long line is sent in two parts, so the limit has to hold for the reassembled line, not
    // for one read. The short event after it shows that a line at the limit leaves the stream
    // usable.
    FakeProvider server(stream({line.substr(0, 30000), line.substr(30000), chatDelta("next")}));
    Pieces pieces;
    Status st = client(server.url())->ChatStream(contextOf(), "m", {}, pieces.callback());
    if (!over) {
      ASSERT_TRUE(st) << st.error().text();
      ASSERT_EQ(pieces.got.size(), 2u);
      EXPECT_EQ(pieces.got[0], content);
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().text(), "read body: line longer than 65536 bytes");
      EXPECT_TRUE(pieces.got.empty());
    }
  }
}

TEST_P(ChatCompletions, StopEndsASilentStreamPromptly) {
  FakeProvider quiet([](const RecordedRequest&, Exchange& ex) {
    ex.write(streamHead(200) + chunk(chatDelta("first")));
    ex.hold();
  });
  std::stop_source stop;
  // A promise can be set only once, which fits because the server sends a single piece before it
  // goes silent. Waiting on it ensures the stop arrives in mid-answer and not during connection.
  std::promise<void> firstPiece;
  auto running = std::async(std::launch::async, [&] {
    return client(quiet.url())
        ->ChatStream(contextOf(stop.get_token()), "m", {}, [&](const std::string&) -> Status {
          firstPiece.set_value();
          return {};
        });
  });
  firstPiece.get_future().wait();
  std::this_thread::sleep_for(100ms);  // the client is now waiting on a silent connection
  const auto t0 = std::chrono::steady_clock::now();
  stop.request_stop();
  Status st = running.get();
  const auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "read body: request cancelled");
  EXPECT_LT(took, 300ms);  // libcurl's own progress check would take about a second
}

TEST(DeepSeek, ModelListIsBuiltInAndTheKeyCheckIsAPing) {
  auto emulation = ProviderEmulation::create();
  FakeProvider server(emulation->handler());
  auto models = NewDeepSeekProvider("k", server.url())->ListModels(contextOf());
  ASSERT_TRUE(models);
  EXPECT_EQ(*models, (std::vector<Model>{{"deepseek-v4-flash", "DeepSeek Flash"},
                                         {"deepseek-v4-pro", "DeepSeek Pro"}}));
  // Listing must not touch the network; this also makes the ping below the first recorded request,
  // which the lookup at index 0 relies on.
  EXPECT_TRUE(server.requests().empty());

  // The running server answers from this emulation, so changing the script alters later replies
  // without a restart.
  emulation->setScript(scripted([](Script& s) { s.rejectKeys = {"sk-bad"}; }));
  EXPECT_TRUE(NewDeepSeekProvider("sk-good", server.url())->ValidateKey(contextOf()));
  EXPECT_EQ(
      server.requests().at(0).body,
      R"({"model":"deepseek-chat","messages":[{"role":"user","content":"ping"}],"stream":false})");
  auto rejected = NewDeepSeekProvider("sk-bad", server.url())->ValidateKey(contextOf());
  ASSERT_FALSE(rejected);
  EXPECT_TRUE(rejected.error().text().starts_with("deepseek: status 401: {"))
      << rejected.error().text();
  // Every failure of the ping counts, a server error too.
  emulation->setScript(scripted([](Script& s) { s.status = 500; }));
  EXPECT_FALSE(NewDeepSeekProvider("sk-good", server.url())->ValidateKey(contextOf()));
}

TEST(OpenCode, ModelListFromTheServiceOrBuiltIn) {
  auto emulation = ProviderEmulation::create();
  FakeProvider server(emulation->handler());
  emulation->setScript(scripted([](Script& s) { s.models = {"kimi-k2", "qwen3-coder"}; }));
  auto listed = NewOpenCodeProvider("sk-oc", server.url() + "/zen/v1")->ListModels(contextOf());
  ASSERT_TRUE(listed);
  // The display name expected for a listed model is its id repeated, unlike the built-in list,
  // where the two differ.
  EXPECT_EQ(*listed, (std::vector<Model>{{"kimi-k2", "kimi-k2"}, {"qwen3-coder", "qwen3-coder"}}));
  auto req = server.requests().at(0);
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.path, "/zen/v1/models");
  EXPECT_EQ(req.header("authorization"), "Bearer sk-oc");
  EXPECT_FALSE(req.header("content-type"));
  EXPECT_FALSE(req.header("accept"));

  const auto builtIn = OpenCodeProvider::defaultModels();
  ASSERT_EQ(builtIn.size(), 12u);
  EXPECT_EQ(builtIn.front(), (Model{"gpt-4o", "GPT-4o"}));
  EXPECT_EQ(builtIn.back(), (Model{"gemini-2.5-flash", "Gemini 2.5 Flash"}));
  // Four ways to get no usable list: an empty one, a refusal, broken JSON and data of the wrong
  // type. Each yields the built-in models as a success, so a caller cannot tell from the result
  // that the service failed.
  for (const std::string& reply : {response(200, R"({"data":[]})"), response(404, "not here"),
                                   response(200, "[broken"), response(200, R"({"data":"x"})")}) {
    FakeProvider other(replay({reply}));
    auto models = NewOpenCodeProvider("", other.url())->ListModels(contextOf());
    ASSERT_TRUE(models);
    EXPECT_EQ(*models, builtIn) << reply;
  }
  auto unreachable = NewOpenCodeProvider("", "http://127.0.0.1:9")->ListModels(contextOf());
  ASSERT_TRUE(unreachable);
  EXPECT_EQ(*unreachable, builtIn);
}

TEST(OpenCode, KeyCheckRejectsOnlyRefusalsAndUnsentRequests) {
  struct Case {
    int status;
    std::string body;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {200, R"({"choices":[{"message":{"content":"pong"}}]})", true},
      {200, R"({"choices":[]})", true},  // an answer, though an empty one
      {401, R"({"error":"invalid key"})", false},
      {403, R"({"error":"forbidden"})", false},
      {404, R"({"error":"model not served"})", true},
      {429, R"({"error":"slow down"})", true},
      {500, "oops", true},
  };
  // Only 401 and 403 count against the key. A 404, 429 or 500 says nothing about it, so these are
  // accepted, whereas DeepSeek's check fails on a 500.
  for (const Case& c : cases) {
    FakeProvider server(replay({response(c.status, c.body)}));
    Status st = NewOpenCodeProvider("sk-x", server.url())->ValidateKey(contextOf());
    EXPECT_EQ(st.has_value(), c.accepted) << c.status;
    if (!st) {
      EXPECT_EQ(st.error().text(), "opencode: status " + std::to_string(c.status) + ": " + c.body);
    }
    EXPECT_EQ(server.requests().at(0).body,
              R"({"model":"gpt-4o","messages":[{"role":"user","content":"ping"}],"stream":false})");
  }
  // With no status to judge by, the check reports the connection failure instead of accepting the
  // key.
  Status unsent = NewOpenCodeProvider("sk-x", "http://127.0.0.1:9")->ValidateKey(contextOf());
  ASSERT_FALSE(unsent);
  EXPECT_TRUE(unsent.error().text().starts_with("opencode: request: ")) << unsent.error().text();
}

}  // namespace
