#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/providers/claude.h"
#include "internal/providers/manager.h"
#include "tests/providers/helpers.h"
#include "tests/support/fake_provider.h"
#include "tests/support/provider_emulation.h"

namespace {

using calyra::Status;
using calyra::providers::ChatResponse;
using calyra::providers::ClaudeProvider;
using calyra::providers::Message;
using calyra::providers::Model;
using calyra::providers::NewClaudeProvider;
using namespace calyra::fake;
using provider_tests::claudeDelta;
using provider_tests::contextOf;
using provider_tests::event;
using provider_tests::Pieces;
using provider_tests::scripted;

// A fake service answering in the Claude form, and a client pointed at its Messages endpoint.
struct ClaudeService {
  std::shared_ptr<ProviderEmulation> emulation = ProviderEmulation::create();
  FakeProvider server{emulation->handler()};
  std::string endpoint = server.url() + "/v1/messages";
  std::shared_ptr<ClaudeProvider> client(const std::string& key = "sk-ant-test") {
    return NewClaudeProvider(key, endpoint);
  }
};

TEST(Claude, ChatRequestHasTheExactBodyAndHeaders) {
  ClaudeService svc;
  const std::vector<Message> conversation = {
      {"system", "context"}, {"user", "hi"}, {"System", "kept"}, {"assistant", "a"}};
  auto answer = svc.client()->Chat(contextOf(), "claude-x", conversation);
  ASSERT_TRUE(answer) << answer.error().text();
  // The model asked for, not the more specific one the service names.
  EXPECT_EQ(*answer, (ChatResponse{"Hello from the fake provider.", "claude-x"}));

  Pieces pieces;
  ASSERT_TRUE(svc.client("")->ChatStream(contextOf(), "claude-y", {}, pieces.callback()));

  auto reqs = svc.server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/v1/messages");
  EXPECT_EQ(
      reqs[0].body,
      R"({"model":"claude-x","max_tokens":4096,"messages":[{"role":"user","content":"context"},)"
      R"({"role":"user","content":"hi"},{"role":"System","content":"kept"},)"
      R"({"role":"assistant","content":"a"}],"stream":false})");
  EXPECT_EQ(reqs[1].body, R"({"model":"claude-y","max_tokens":4096,"messages":[],"stream":true})");
  for (const auto& r : reqs) {
    EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_FALSE(r.header("authorization"));
    EXPECT_FALSE(r.header("accept"));
  }
  EXPECT_EQ(reqs[0].header("x-api-key"), "sk-ant-test");
  EXPECT_EQ(reqs[1].header("x-api-key"), "");  // an empty key is sent empty
}

TEST(Claude, WholeAnswers) {
  struct Case {
    std::string reply;
    std::string text;   // the answer, when it succeeds
    std::string error;  // else the start of the error
  };
  const std::vector<Case> cases = {
      {response(200, R"({"content":[{"type":"text","text":"first"},{"text":"second"}]})"), "first",
       ""},
      {response(200, R"({"content":[]})"), "", ""},
      {response(200, R"({"id":"x"})"), "", ""},
      {response(200, R"({"content":[{"text":"a"}]} trailing bytes)"), "a", ""},
      {response(201, R"({"created":true})"), "", R"(claude: status 201: {"created":true})"},
      {response(529, "overloaded, try later"), "", "claude: status 529: overloaded, try later"},
      {response(200, "not json"), "", "claude: decode: json: "},
      {response(200, R"({"content":"text"})"), "", "claude: decode: json: "},
  };
  for (const Case& c : cases) {
    FakeProvider server(replay({c.reply}));
    auto answer = NewClaudeProvider("k", server.url() + "/v1/messages")
                      ->Chat(contextOf(), "m", {{"user", "q"}});
    if (c.error.empty()) {
      ASSERT_TRUE(answer) << answer.error().text();
      EXPECT_EQ(answer->Content, c.text);
    } else {
      ASSERT_FALSE(answer) << c.reply;
      EXPECT_TRUE(answer.error().text().starts_with(c.error)) << answer.error().text();
      if (c.error.starts_with("claude: status")) {
        EXPECT_EQ(answer.error().text(), c.error);
      } else {
        EXPECT_NE(answer.error().cause(), nullptr);
      }
    }
  }
}

TEST(Claude, RequestsThatCannotBeMadeOrSent) {
  auto unbuildable = NewClaudeProvider("k", "no scheme")->Chat(contextOf(), "m", {});
  ASSERT_FALSE(unbuildable);
  EXPECT_TRUE(unbuildable.error().text().starts_with("claude: create request: parse no scheme"));
  ASSERT_NE(unbuildable.error().cause(), nullptr);

  Pieces pieces;
  auto unsent = NewClaudeProvider("sk-secret-1", "http://127.0.0.1:9/v1/messages")
                    ->ChatStream(contextOf(), "m", {}, pieces.callback());
  ASSERT_FALSE(unsent);
  EXPECT_TRUE(
      unsent.error().text().starts_with("claude: request: POST http://127.0.0.1:9/v1/messages: "))
      << unsent.error().text();
  EXPECT_EQ(unsent.error().text().find("sk-secret-1"), std::string::npos);
  ASSERT_NE(unsent.error().cause(), nullptr);
}

TEST(Claude, StreamedAnswers) {
  ClaudeService svc;
  svc.emulation->setScript(scripted([](Script& s) { s.pieces = {"One", "", " two", " three"}; }));
  Pieces pieces;
  ASSERT_TRUE(svc.client()->ChatStream(contextOf(), "m", {{"user", "q"}}, pieces.callback()));
  EXPECT_EQ(pieces.got, (std::vector<std::string>{"One", "", " two", " three"}));

  // A refused stream: the status with its body, and no piece.
  svc.emulation->setScript(scripted([](Script& s) {
    s.status = 401;
    s.body = R"({"error":"bad key"})";
  }));
  Pieces none;
  auto refused = svc.client()->ChatStream(contextOf(), "m", {}, none.callback());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), R"(claude: status 401: {"error":"bad key"})");
  EXPECT_TRUE(none.got.empty());

  // The service reports an error halfway: the text before it is passed on, then the error.
  FakeProvider failing(stream(
      {claudeDelta("partial"),
       "event: error\n" +
           event(
               R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})")}));
  Pieces partial;
  auto failed =
      NewClaudeProvider("k", failing.url())->ChatStream(contextOf(), "m", {}, partial.callback());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "claude: stream error: overloaded_error: Overloaded");
  EXPECT_EQ(partial.got, (std::vector<std::string>{"partial"}));

  // The connection breaks: the pieces before it, then the reading error itself.
  FakeProvider dropping(stream({claudeDelta("a"), claudeDelta("b")}, {}, /*drop=*/true));
  Pieces cut;
  auto dropped =
      NewClaudeProvider("k", dropping.url())->ChatStream(contextOf(), "m", {}, cut.callback());
  ASSERT_FALSE(dropped);
  EXPECT_TRUE(dropped.error().text().starts_with("read body: ")) << dropped.error().text();
  EXPECT_EQ(cut.got, (std::vector<std::string>{"a", "b"}));
}

TEST(Claude, ModelListFromTheServiceOrBuiltIn) {
  ClaudeService svc;
  svc.emulation->setScript(scripted([](Script& s) { s.models = {"claude-a", "claude-b"}; }));
  auto listed = svc.client()->ListModels(contextOf());
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed,
            (std::vector<Model>{{"claude-a", "Fake claude-a"}, {"claude-b", "Fake claude-b"}}));
  auto req = svc.server.requests().at(0);
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.path, "/v1/messages/models?limit=100");
  EXPECT_EQ(req.header("x-api-key"), "sk-ant-test");
  EXPECT_EQ(req.header("anthropic-version"), "2023-06-01");
  EXPECT_FALSE(req.header("content-type"));

  const std::vector<Model> builtIn = {{"claude-sonnet-4-20250514", "Claude Sonnet 4"},
                                      {"claude-opus-4-20250514", "Claude Opus 4"},
                                      {"claude-haiku-3.5", "Claude Haiku 3.5"}};
  for (const std::string& reply :
       {response(200, R"({"data":[]})"), response(401, R"({"error":"no"})"), response(200, "{oops"),
        response(200, R"({"data":[{"id":5}]})")}) {
    FakeProvider server(replay({reply}));
    auto models = NewClaudeProvider("", server.url() + "/v1/messages")->ListModels(contextOf());
    ASSERT_TRUE(models);
    EXPECT_EQ(*models, builtIn) << reply;
  }
  auto unreachable =
      NewClaudeProvider("", "http://127.0.0.1:9/v1/messages")->ListModels(contextOf());
  ASSERT_TRUE(unreachable);
  EXPECT_EQ(*unreachable, builtIn);
}

TEST(Claude, KeyCheckIsARealChat) {
  ClaudeService svc;
  svc.emulation->setScript(scripted([](Script& s) { s.rejectKeys = {"sk-ant-bad"}; }));
  EXPECT_TRUE(svc.client("sk-ant-good")->ValidateKey(contextOf()));
  auto rejected = svc.client("sk-ant-bad")->ValidateKey(contextOf());
  ASSERT_FALSE(rejected);
  EXPECT_EQ(
      rejected.error().text(),
      R"(claude: status 401: {"error":{"type":"authentication_error","message":"invalid api key"}})");
  EXPECT_EQ(svc.server.requests().at(0).body,
            R"({"model":"claude-sonnet-4-20250514","max_tokens":4096,)"
            R"("messages":[{"role":"user","content":"ping"}],"stream":false})");

  svc.emulation->setScript(scripted([](Script& s) {
    s.status = 200;
    s.body = "not json";
  }));
  EXPECT_FALSE(svc.client("sk-ant-good")->ValidateKey(contextOf()));
}

TEST(Manager, FilesProvidersByName) {
  auto manager = calyra::providers::NewManager();
  auto missing = manager.Get("claude");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "provider claude not configured");
  auto first = NewClaudeProvider("1", "http://127.0.0.1:9");
  auto second = NewClaudeProvider("2", "http://127.0.0.1:9");
  manager.Register("claude", first);
  manager.Register("claude", second);
  auto got = manager.Get("claude");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->get(), second.get());
}

}  // namespace
