// Clients of added providers against loopback servers: the base URL rules, the headers sent
// with and without a key, the connect time limit, and servers that answer badly.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "internal/providers/custom.h"
#include "internal/providers/custom_endpoint.h"
#include "tests/providers/helpers.h"
#include "tests/support/fake_provider.h"
#include "tests/support/provider_emulation.h"

namespace {

using calyra::providers::checkBaseURL;
using calyra::providers::CustomClient;
using calyra::providers::CustomKind;
using calyra::providers::isLocalOrPrivateHost;
using provider_tests::contextOf;
using provider_tests::Pieces;
namespace fake = calyra::fake;

TEST(CustomEndpoint, BaseUrlsAreTidiedOrRefusedWithASentence) {
  struct Case {
    std::string url;
    bool allowPlainHttp;
    std::string result;  // the tidied URL, or the error text
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:11434/v1", false, "http://127.0.0.1:11434/v1"},
      {"  http://localhost:1234/v1// ", false, "http://localhost:1234/v1"},
      {"http://192.168.1.20:8000/v1/", false, "http://192.168.1.20:8000/v1"},
      {"http://[fd00::5]:8080/v1", false, "http://[fd00::5]:8080/v1"},
      {"https://openrouter.example/api/v1", false, "https://openrouter.example/api/v1"},
      {"http://models.example/v1", true, "http://models.example/v1"},
      {"http://models.example/v1", false,
       "plain http:// to models.example would send the key and the conversation unencrypted; "
       "confirm to allow it"},
      {"http://8.8.8.8/v1", false,
       "plain http:// to 8.8.8.8 would send the key and the conversation unencrypted; confirm "
       "to allow it"},
      {"ftp://127.0.0.1/v1", false, "the base URL must start with http:// or https://"},
      {"file:///etc/passwd", false, "the base URL must start with http:// or https://"},
      {"http://user:secret@127.0.0.1/v1", false,
       "the base URL must not hold a user name or password; put the key in the API key field"},
      {"http://127.0.0.1/v1#top", false, "the base URL must not hold a fragment (#...)"},
      {"http://127.0.0.1/v1#", false, "the base URL must not hold a fragment (#...)"},
      {"http://127.0.0.1/v1?x=1", false, "the base URL must not hold a query (?...)"},
      {"", false, "the base URL is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto checked = checkBaseURL(c.url, c.allowPlainHttp);
    EXPECT_EQ(checked ? *checked : checked.error().text(), c.result);
  }
  auto notUrl = checkBaseURL("localhost:11434", false);
  ASSERT_FALSE(notUrl);
  EXPECT_TRUE(notUrl.error().text().starts_with("the base URL")) << notUrl.error().text();
}

TEST(CustomEndpoint, LocalAndPrivateHosts) {
  for (const char* host :
       {"localhost", "LOCALHOST", "api.localhost", "127.0.0.1", "127.9.9.9", "10.1.2.3",
        "172.16.0.1", "172.31.255.255", "192.168.0.10", "169.254.1.1", "[::1]", "[fd12::1]",
        "[fe80::1%eth0]", "[::ffff:192.168.1.1]"})
    EXPECT_TRUE(isLocalOrPrivateHost(host)) << host;
  for (const char* host : {"example.com", "8.8.8.8", "172.32.0.1", "11.0.0.1", "192.169.0.1",
                           "[2001:db8::1]", "[::ffff:8.8.8.8]", "localhost.example.com", "127.1"})
    EXPECT_FALSE(isLocalOrPrivateHost(host)) << host;
}

struct Served {
  std::shared_ptr<fake::ProviderEmulation> emulation = fake::ProviderEmulation::create();
  fake::FakeProvider server{emulation->handler()};
};

TEST(CustomClient, KeylessServerGetsNoKeyHeader) {
  Served s;
  for (CustomKind kind : {CustomKind::ChatCompletions, CustomKind::ClaudeMessages}) {
    s.server.clearRequests();
    CustomClient client(kind, "Local", "", s.server.url() + "/local/v1");
    Pieces pieces;
    ASSERT_TRUE(client.ChatStream(contextOf(), "m", {{"user", "hi"}}, pieces.callback()));
    EXPECT_EQ(pieces.got, (std::vector<std::string>{"Hello", " from", " the fake provider."}));
    auto models = client.ListModels(contextOf());
    ASSERT_TRUE(models) << models.error().text();
    EXPECT_EQ(models->size(), 2u);

    auto reqs = s.server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, kind == CustomKind::ChatCompletions ? "/local/v1/chat/completions"
                                                                : "/local/v1/messages");
    EXPECT_EQ(reqs[1].path, "/local/v1/models");
    for (const auto& r : reqs) {
      EXPECT_FALSE(r.header("authorization")) << r.path;
      EXPECT_FALSE(r.header("x-api-key")) << r.path;
    }
  }
}

TEST(CustomClient, KeyedRouterGetsItsKindsKeyHeader) {
  Served s;
  CustomClient chat(CustomKind::ChatCompletions, "Router", "rk-1", s.server.url() + "/r/v1");
  auto answer = chat.Chat(contextOf(), "m", {{"user", "hi"}});
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->Content, "Hello from the fake provider.");
  ASSERT_TRUE(chat.ListModels(contextOf()));

  CustomClient claude(CustomKind::ClaudeMessages, "Router", "rk-2", s.server.url() + "/r/v1");
  Pieces pieces;
  ASSERT_TRUE(claude.ChatStream(contextOf(), "m", {{"system", "s"}}, pieces.callback()));
  EXPECT_EQ(pieces.got.size(), 3u);

  auto reqs = s.server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].header("authorization"), "Bearer rk-1");
  EXPECT_EQ(reqs[1].header("authorization"), "Bearer rk-1");
  EXPECT_EQ(reqs[2].header("x-api-key"), "rk-2");
  EXPECT_EQ(reqs[2].header("anthropic-version"), "2023-06-01");
  EXPECT_FALSE(reqs[2].header("authorization"));
  // The Claude form of the conversation: the system message travels as a user message.
  EXPECT_NE(reqs[2].body.find(R"("role":"user")"), std::string::npos);

  // A refused key is the router's answer, with the label in front.
  s.emulation->setScript(
      provider_tests::scripted([](fake::Script& sc) { sc.rejectKeys = {"rk-1"}; }));
  auto refused = chat.ValidateKey(contextOf());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Router: status 401");
}

TEST(CustomClient, BadAnswersGiveSentences) {
  struct Case {
    std::string name;
    fake::Handler handler;
    std::string listError;  // of ListModels; empty: succeeds
    std::string chatError;  // of ChatStream; empty: succeeds
    std::vector<std::string> pieces;
  };
  const std::string page = "<!doctype html><html><body>It works!</body></html>";
  const std::vector<Case> cases = {
      {"web page",
       fake::replay({fake::response(200, page, "text/html")}),
       "Local: the model list is not JSON (is the base URL the one that ends in /v1?)",
       "Local: the answer was not an event stream",
       {}},
      {"not found",
       fake::replay({fake::response(404, page, "text/html")}),
       "Local: status 404",
       "Local: status 404: " + page,
       {}},
      {"redirect, not followed",
       fake::replay({fake::head(
           302, {{"Location", "http://127.0.0.1:1/v1/models"}, {"Content-Length", "0"}})}),
       "Local: status 302",
       "Local: status 302: ",
       {}},
      {"stream without [DONE]",
       fake::stream({provider_tests::chatDelta("a"), provider_tests::chatDelta("b")}),
       "Local: the model list is not JSON (is the base URL the one that ends in /v1?)",
       "",
       {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeProvider server(c.handler);
    CustomClient client(CustomKind::ChatCompletions, "Local", "", server.url() + "/v1");
    auto models = client.ListModels(contextOf());
    if (c.listError.empty())
      EXPECT_TRUE(models);
    else
      EXPECT_EQ(models ? std::string("(listed)") : models.error().text(), c.listError);
    Pieces pieces;
    auto streamed = client.ChatStream(contextOf(), "m", {{"user", "hi"}}, pieces.callback());
    if (c.chatError.empty())
      EXPECT_TRUE(streamed) << streamed.error().text();
    else
      EXPECT_EQ(streamed ? std::string("(streamed)") : streamed.error().text(), c.chatError);
    EXPECT_EQ(pieces.got, c.pieces);
  }
}

TEST(CustomClient, ServerThatClosesAtOnceIsARequestFailure) {
  fake::FakeProvider server(fake::replay({}));
  CustomClient client(CustomKind::ClaudeMessages, "Local", "", server.url() + "/v1");
  auto models = client.ListModels(contextOf());
  ASSERT_FALSE(models);
  EXPECT_TRUE(
      models.error().text().starts_with("Local: request: GET " + server.url() + "/v1/models: "))
      << models.error().text();
  Pieces pieces;
  auto streamed = client.ChatStream(contextOf(), "m", {}, pieces.callback());
  ASSERT_FALSE(streamed);
  EXPECT_TRUE(streamed.error().text().starts_with("Local: request: POST "))
      << streamed.error().text();
}

// A loopback socket that listens and never accepts, with its queue filled, so that a further
// connection attempt is left unanswered as by a host that does not reply.
class Unanswering {
 public:
  Unanswering() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(listener_, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Connect until one attempt stays pending: from then on the queue is full.
    for (int i = 0; i < 64; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      fillers_.push_back(fd);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) continue;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 500) == 0) {
        full_ = true;
        break;
      }
    }
  }
  ~Unanswering() {
    for (int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  int port() const { return port_; }
  bool full() const { return full_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  bool full_ = false;
  std::vector<int> fillers_;
};

TEST(CustomClient, ConnectingGivesUpAfterTenSecondsNamingTheHost) {
  Unanswering peer;
  ASSERT_TRUE(peer.full()) << "the listening queue never filled";
  const std::string host = "127.0.0.1:" + std::to_string(peer.port());
  CustomClient client(CustomKind::ChatCompletions, "Local", "", "http://" + host + "/v1");
  const auto start = std::chrono::steady_clock::now();
  auto models = client.ListModels(contextOf());
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(models);
  EXPECT_EQ(models.error().text(), "Local: request: GET http://" + host +
                                       "/v1/models: could not connect to " + host + " within 10 s");
  EXPECT_GE(waited, std::chrono::seconds(9));
}

}  // namespace
