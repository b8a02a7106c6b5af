/*
 * Drives a calyra-dev child process over loopback HTTP and checks what a page would meet: access
 * checks, served files, calls, streamed events, menu posts, shutdown and deeply nested input. A
 * call goes out as a POST that is answered with 204, while its outcome comes back on the /__events
 * stream that Page holds open; the channel named in the stream's hello message ties the two
 * together. The fixture gives a test its own home, fake model service and host, started in that
 * order because the host's arguments hold the service's address. The options parser is checked in
 * this process, without a host.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "internal/codec/json.h"
#include "internal/shell/dev/options.h"
#include "internal/shell/page/files.h"
#include "tests/dev/dev_process.h"
#include "tests/dev/loopback_http.h"
#include "tests/support/fake_provider.h"
#include "tests/support/files.h"
#include "tests/support/provider_emulation.h"
#include "tests/support/temp_home.h"

namespace calyra::testing {
namespace {

using codec::Json;

// A parse failure is recorded without ending the test, and the caller goes on with a null value,
// so its own comparisons fail too.
Json parsed(const std::string& text) {
  auto j = codec::parse(text);
  EXPECT_TRUE(j.has_value()) << text;
  return j.value_or(Json());
}

// A page's connection to calyra-dev: its stream, and calls quoting its channel.
class Page {
 public:
  // Reads the hello straight from stream_ because it comes as a bare object, not in an array as
  // nextMessage() expects. It has to be taken here: post() quotes channel_, and a hello left
  // unread would reach nextMessage() as a malformed batch.
  explicit Page(const DevProcess& dev) : dev_(dev), stream_(dev.port(), "/__events", dev.auth()) {
    EXPECT_EQ(stream_.status(), 200);
    Json hello = parsed(stream_.next().value_or("null"));
    EXPECT_EQ(hello["type"], "hello");
    channel_ = hello.value("channel", "");
  }

  EventStream& stream() { return stream_; }
  const std::string& channel() const { return channel_; }
  // The next message of the stream, which carries them in arrays of one or more.
  std::optional<Json> nextMessage() {
    // Messages keep the stream's order: an array of three returns its first and queues two, and
    // the next two calls do not touch the stream. nullopt means that the stream brought nothing
    // more in time or that a payload was not an array.
    while (queued_.empty()) {
      auto data = stream_.next();
      if (!data) return std::nullopt;
      Json batch = parsed(*data);
      EXPECT_TRUE(batch.is_array() && !batch.empty()) << *data;
      if (!batch.is_array()) return std::nullopt;
      ++batches_;
      for (auto& m : batch) queued_.push_back(std::move(m));
    }
    Json m = std::move(queued_.front());
    queued_.pop_front();
    return m;
  }
  // A missing message becomes null, so a comparison with an expected event fails instead of
  // reading an empty optional.
  Json next() { return nextMessage().value_or(Json()); }
  // How many arrays the stream has brought so far.
  int batches() const { return batches_; }

  // Status 204 says just that the host took the call; whether it succeeded is in the result
  // message with the same id. The test picks the ids, and reusing one whose result is still unread
  // would make untilResult() stop at the earlier result.
  void post(int id, const std::string& name, Json args) {
    Json call = {{"channel", channel_}, {"id", id}, {"name", name}, {"args", std::move(args)}};
    EXPECT_EQ(httpRequest(dev_.port(), "POST", "/__call", dev_.auth(), codec::dump(call)).status,
              204);
  }

  // Everything the stream brings up to and including the result of call `id`.
  std::vector<Json> untilResult(int id) {
    // Takes messages off the stream for good, events and results of other calls included, so a
    // later wait for one of those would not find it.
    std::vector<Json> got;
    while (auto m = nextMessage()) {
      got.push_back(std::move(*m));
      if (got.back()["type"] == "result" && got.back()["id"] == id) return got;
    }
    ADD_FAILURE() << "no result for call " << id;
    return got;
  }

  // Drops whatever came before the result; a test that needs the events uses post() and
  // untilResult() instead.
  Json call(int id, const std::string& name, Json args) {
    post(id, name, std::move(args));
    return untilResult(id).back();
  }

 private:
  // Held by reference, so the process object must outlive the page.
  const DevProcess& dev_;
  EventStream stream_;
  std::string channel_;
  std::deque<Json> queued_;
  int batches_ = 0;
};

// calyra-dev's arguments: every provider on the fake model service at `url`.
std::vector<std::string> hostArgs(const std::string& url) {
  // Port 0 lets the system pick a free one, and DevProcess reads the real number from the host's
  // ready line. The differing paths let the fake service tell the providers apart, as /go/models
  // and /zen/models do further down.
  return {"--port",     "0",
          "--endpoint", "opencode-go=" + url + "/go",
          "--endpoint", "opencode-zen=" + url + "/zen",
          "--endpoint", "claude=" + url + "/v1/messages",
          "--endpoint", "deepseek=" + url + "/v1"};
}

// calyra-dev in a fresh HOME, with every provider on a fake model service.
class DevHost : public ::testing::Test {
 protected:
  std::vector<std::string> args() const { return hostArgs(provider.url()); }
  std::string hostHeader() const { return "127.0.0.1:" + std::to_string(dev.port()); }

  // Declaration order matters: the home must be in place before the child starts and inherits
  // HOME, and args() reads provider.url(). Destruction runs in reverse, so the child is gone
  // before the service and the home are.
  TempHome home;
  std::shared_ptr<fake::ProviderEmulation> emulation = fake::ProviderEmulation::create();
  fake::FakeProvider provider{emulation->handler()};
  DevProcess dev{args()};
};

TEST_F(DevHost, RefusesRequestsWithoutTokenOrFromElsewhere) {
  const std::string port = std::to_string(dev.port());
  const std::string token = dev.token();
  struct Case {
    const char* what;
    std::string target;
    Headers headers;
    int status;
  };
  const Case cases[] = {
      {"no token", "/", {{"Host", hostHeader()}}, 403},
      {"wrong token", "/", {{"Host", hostHeader()}, {"X-Calyra-Token", token + "0"}}, 403},
      {"wrong token in address", "/?token=" + std::string(64, 'a'), {{"Host", hostHeader()}}, 403},
      {"cookie of another port",
       "/",
       {{"Host", hostHeader()}, {"Cookie", "calyra_token_1=" + token}},
       403},
      {"foreign host", "/", {{"Host", "evil.example:" + port}, {"X-Calyra-Token", token}}, 403},
      {"other port", "/", {{"Host", "127.0.0.1:1"}, {"X-Calyra-Token", token}}, 403},
      {"no host", "/", {{"X-Calyra-Token", token}}, 403},
      {"foreign origin",
       "/",
       {{"Host", hostHeader()}, {"X-Calyra-Token", token}, {"Origin", "http://evil.example"}},
       403},
      {"opaque origin",
       "/",
       {{"Host", hostHeader()}, {"X-Calyra-Token", token}, {"Origin", "null"}},
       403},
      {"foreign origin on a call",
       "/__call",
       {{"Host", hostHeader()}, {"X-Calyra-Token", token}, {"Origin", "http://127.0.0.1:1"}},
       403},
      {"menu without token", "/__menu/menu-export", {{"Host", hostHeader()}}, 403},
      {"events without token", "/__events", {{"Host", hostHeader()}}, 403},
      {"token header", "/", {{"Host", hostHeader()}, {"X-Calyra-Token", token}}, 200},
      {"token in address", "/?token=" + token, {{"Host", "localhost:" + port}}, 200},
      {"own origin",
       "/",
       {{"Host", hostHeader()}, {"X-Calyra-Token", token}, {"Origin", "http://localhost:" + port}},
       200},
      {"cookie",
       "/",
       {{"Host", hostHeader()}, {"Cookie", "a=b; calyra_token_" + port + "=" + token}},
       200},
  };
  for (const auto& c : cases) {
    // The call and menu paths take POST. The refused call has no body and still expects 403, not
    // 400, so access must be decided before the body is parsed.
    const bool post = c.target.starts_with("/__call") || c.target.starts_with("/__menu");
    EXPECT_EQ(httpRequest(dev.port(), post ? "POST" : "GET", c.target, c.headers).status, c.status)
        << c.what;
  }
}

TEST_F(DevHost, TokenInTheAddressSetsAStrictCookie) {
  auto res = httpRequest(dev.port(), "GET", "/?token=" + dev.token(), {{"Host", hostHeader()}});
  ASSERT_EQ(res.status, 200);
  // Browsers share cookies between the ports of one host name, so the port is part of the cookie's
  // name; otherwise two hosts running side by side would overwrite each other's token.
  EXPECT_EQ(res.headers["set-cookie"], "calyra_token_" + std::to_string(dev.port()) + "=" +
                                           dev.token() + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST_F(DevHost, ServesEveryEmbeddedFileWithItsTypeAndNothingElse) {
  // With an empty table the loop below would pass without checking a file.
  ASSERT_FALSE(shell::page::all().empty());
  // The entry script and the chunks it loads when first needed (Markdown, settings dialog).
  EXPECT_GE(std::ranges::count_if(shell::page::all(),
                                  [](const auto& file) { return file.path.ends_with(".js"); }),
            3);
  for (const auto& file : shell::page::all()) {
    auto res = httpRequest(dev.port(), "GET", std::string(file.path), dev.auth());
    ASSERT_EQ(res.status, 200) << file.path;
    EXPECT_EQ(res.headers["content-type"], file.mime) << file.path;
    // Built from pointer and length, so a zero byte in a binary file does not cut the comparison
    // short.
    EXPECT_EQ(res.body,
              std::string(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()))
        << file.path;
  }
  // The root path must give the same page as /index.html. The paths after it cover a directory, a
  // climb above the root and a source file that is not embedded.
  auto index = httpRequest(dev.port(), "GET", "/", dev.auth());
  EXPECT_EQ(index.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_EQ(index.body, httpRequest(dev.port(), "GET", "/index.html", dev.auth()).body);
  for (const char* missing :
       {"/nope", "/assets/", "/assets/nope.js", "/../index.html", "/src/main.tsx"})
    EXPECT_EQ(httpRequest(dev.port(), "GET", missing, dev.auth()).status, 404) << missing;
}

TEST_F(DevHost, CallsSettleOnTheCallersStream) {
  Page page(dev);
  Json ok = page.call(1, "Greet", Json::array({"Ada"}));
  EXPECT_EQ(ok,
            parsed(R"({"type":"result","id":1,"ok":true,"value":"Hello Ada, Calyra is alive!"})"));
  // A result larger than a batch of the stream travels whole.
  const std::string name(200 * 1024, 'n');
  EXPECT_EQ(page.call(4, "Greet", Json::array({name}))["value"],
            "Hello " + name + ", Calyra is alive!");
  // A wrong argument count is reported as a result on the stream with ok false; the POST itself
  // still gets 204, which post() checks.
  Json rejected = page.call(2, "GetProject", Json::array({"a", "b"}));
  EXPECT_EQ(rejected["ok"], false);
  EXPECT_EQ(rejected["error"], "GetProject: expected 1 argument, got 2");
  // A call must name an open stream; a malformed one is refused outright.
  Json lost = {{"channel", "999"}, {"id", 3}, {"name", "Greet"}, {"args", {"x"}}};
  EXPECT_EQ(httpRequest(dev.port(), "POST", "/__call", dev.auth(), codec::dump(lost)).status, 410);
  EXPECT_EQ(httpRequest(dev.port(), "POST", "/__call", dev.auth(), "{not json").status, 400);
}

TEST_F(DevHost, StreamedPiecesArriveInOrderBeforeTheResult) {
  // Thousands of small pieces, and among them some that fill most of a batch of the stream.
  fake::Script script;
  // Emptied first, so that the stream holds exactly the 5000 pieces added below.
  script.pieces.clear();
  // Pieces 500, 1500, 2500, 3500 and 4500 are 40 KiB runs of one letter, the rest short numbered
  // texts. The letters differ (500 % 26 is 6, so 'g'; 1500 % 26 is 18, so 's'), so two large
  // pieces changing places would show.
  for (int i = 0; i < 5000; ++i)
    script.pieces.push_back(i % 1000 == 500 ? std::string(40 * 1024, 'a' + i % 26)
                                            : "piece " + std::to_string(i) + " ");
  emulation->setScript(script);
  Page page(dev);
  ASSERT_EQ(page.call(1, "SetAPIKey", Json::array({"deepseek", "k"}))["ok"], true);
  // Taken after the key is stored, so the difference below counts just the arrays of the streamed
  // call.
  const int before = page.batches();
  page.post(2, "SendMessageStream",
            Json::array(
                {"deepseek", "fake-model", Json::array({{{"role", "user"}, {"content", "hi"}}})}));
  auto got = page.untilResult(2);
  // 5000 events and the result. This must be an ASSERT, since the lines below index up to
  // got[5000].
  ASSERT_EQ(got.size(), 5001u);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(got[i]["name"], "stream-chunk") << i;
    ASSERT_EQ(got[i]["args"], Json::array({script.pieces[i]})) << i;
  }
  EXPECT_EQ(got[5000]["ok"], true) << got[5000].dump();
  // Messages may share an array, so the count can be far lower; one array for each message is the
  // upper limit.
  EXPECT_LE(page.batches() - before, 5001);
}

TEST_F(DevHost, MenuEventsReachEveryPage) {
  Page first(dev);
  Page second(dev);
  // Start-up has stored the context once the store is open.
  ASSERT_EQ(first.call(1, "ListProjects", Json::array())["ok"], true);
  for (const char* event : {"menu-new-project", "menu-export", "menu-settings", "menu-shortcuts"}) {
    EXPECT_EQ(httpRequest(dev.port(), "POST", std::string("/__menu/") + event, dev.auth()).status,
              204);
    // The second page has made no call, so the first thing it reads must be the menu event. A
    // result of the first page's call leaking onto its stream would fail here.
    for (Page* page : {&first, &second})
      EXPECT_EQ(page->next(), Json({{"type", "event"}, {"name", event}, {"args", Json::array()}}));
  }
  // stream-chunk is a real event name but not a menu one, so the menu path must not let a request
  // pass itself off as a piece of an answer.
  EXPECT_EQ(httpRequest(dev.port(), "POST", "/__menu/stream-chunk", dev.auth()).status, 404);
}

TEST_F(DevHost, SignalsShutDownAndExitZero) {
  {
    Page page(dev);
    ASSERT_EQ(page.call(1, "ListProjects", Json::array())["ok"], true);
  }
  // stop() reaps the child, so the fixture's destructor finds nothing left to kill.
  EXPECT_EQ(dev.stop(SIGTERM), 0);
  // Also at once after start, while start-up may still be under way.
  EXPECT_EQ(DevProcess(args()).stop(SIGTERM), 0);
  // Runs on the same home after two earlier hosts have exited, so it also shows that their
  // shutdown left a store that opens again.
  DevProcess again(args());
  {
    Page page(again);
    // The store is open, and start-up's model refresh writes into it.
    ASSERT_EQ(page.call(1, "GetCachedModels", Json::array({"deepseek"}))["ok"], true);
  }
  EXPECT_EQ(again.stop(SIGINT), 0);
  // Closed cleanly: the write-ahead log is folded back and removed.
  EXPECT_TRUE(std::filesystem::exists(home.dataDir() / "history.db"));
  EXPECT_FALSE(std::filesystem::exists(home.dataDir() / "history.db-wal"));
}

// nested(3) is "[[[]]]". The brackets balance, so a text built from it is valid JSON and a refusal
// comes from its depth, not its syntax.
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Deep nesting from every side at once: the settings file, the model lists that start-up
// fetches, and calls from the page. The host starts, goes on answering, and shuts down cleanly.
TEST(DevHostInput, StaysUpThroughHostileInput) {
  TempHome home;
  std::filesystem::create_directories(home.dataDir());
  // Written before the host starts, because start-up reads the settings.
  writeFile(home.dataDir() / "config.json",
            R"({"appearance":"light","x":)" + nested(100'000) + "}");
  const std::string hostileList =
      R"({"object":"list","a":1,"b":2,"x":)" + nested(200'000) + R"(,"data":[],"z":1})";
  auto emulation = fake::ProviderEmulation::create();
  std::atomic<int> listed = 0;
  // Answers the two OpenCode model lists itself and hands other requests to the ordinary
  // emulation.
  fake::FakeProvider provider(
      [&, inner = emulation->handler()](const fake::RecordedRequest& req, fake::Exchange& ex) {
        if (req.path == "/go/models" || req.path == "/zen/models") {
          ex.write(fake::response(200, hostileList, "application/json"));
          // Counted after the reply has been written, so a count of two means that two such
          // replies have gone out, not merely been asked for.
          ++listed;
          return;
        }
        inner(req, ex);
      });
  DevProcess dev(hostArgs(provider.url()));
  Page page(dev);

  // The settings file could not be read: the defaults stand in for it.
  EXPECT_EQ(page.call(1, "GetSettings", Json::array())["value"]["appearance"], "dark");

  // Calls nested too deep in any key are refused as malformed; within the limit they run.
  const auto send = [&](const std::string& inside) {
    // The text is put together by hand so that the nested part goes in as it is. The call object
    // around it adds one level to the depth of `inside`.
    return httpRequest(dev.port(), "POST", "/__call", dev.auth(),
                       R"({"channel":")" + page.channel() +
                           R"(","id":2,"name":"Greet","args":["Ada"],"x":)" + inside + "}");
  };
  // nested(256) inside the object makes 257 levels and is refused, while nested(255) makes 256 and
  // runs, so the limit lies between them. The refused calls share id 2 with the accepted one but
  // yield no result, so untilResult(2) finds the right one.
  for (std::size_t depth : {257u, 100'000u, 1'000'000u}) {
    const HttpResponse refused = send(nested(depth - 1));
    EXPECT_EQ(refused.status, 400) << depth;
    EXPECT_EQ(refused.body, "a call must be a JSON object\n") << depth;
  }
  EXPECT_EQ(send(nested(255)).status, 204);
  EXPECT_EQ(page.untilResult(2).back()["value"], "Hello Ada, Calyra is alive!");

  // A message holding lone surrogates, as JSON.stringify writes them, is stored with U+FFFD.
  ASSERT_EQ(page.call(3, "CreateProject", Json::array({{{"id", "p1"}, {"name", "P"}}}))["ok"],
            true);
  // Written as raw text because a JSON value held as UTF-8 has no form for a lone surrogate; the
  // escapes have to reach the host unchanged.
  const HttpResponse added =
      httpRequest(dev.port(), "POST", "/__call", dev.auth(),
                  R"({"channel":")" + page.channel() +
                      R"(","id":4,"name":"AddMessage","args":[{"id":"m1","project_id":"p1",)"
                      R"("phase":"p","role":"user","content":"a\udc80b\ud800"}]})");
  EXPECT_EQ(added.status, 204);
  EXPECT_EQ(page.untilResult(4).back()["ok"], true);
  Json messages = page.call(5, "GetMessages", Json::array({"p1"}))["value"];
  ASSERT_EQ(messages.size(), 1u) << messages.dump();
  // EF BF BD is U+FFFD in UTF-8. The literal is split because the letter b is a hex digit and
  // would otherwise be read as part of the escape before it.
  EXPECT_EQ(messages[0]["content"],
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");

  // Start-up's model refresh got the hostile lists and fell back to the built-in ones.
  Json models;
  // The refresh runs beside the calls, so this asks again until models are there and both replies
  // have gone out. Up to 600 tries with 100 ms after an empty answer give it about a minute. The
  // ids start at 100 to stay clear of the single calls around it.
  for (int id = 100; id < 700 && (models.empty() || listed < 2); ++id) {
    models = page.call(id, "GetCachedModels", Json::array({"opencode-go"}))["value"];
    if (models.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(listed, 2);
  // The twelve built-in models of OpenCode, GPT-4o among them.
  ASSERT_EQ(models.size(), 12u) << models.dump();
  EXPECT_TRUE(std::any_of(models.begin(), models.end(),
                          [](const Json& m) { return m["model_id"] == "gpt-4o"; }));

  EXPECT_EQ(page.call(6, "Greet", Json::array({"Bo"}))["value"], "Hello Bo, Calyra is alive!");
  EXPECT_EQ(dev.stop(SIGTERM), 0);
}

TEST(DevOptions, ReadsPortAndEndpoints) {
  // The trailing slash of the address is dropped, and a provider that is not named keeps its fixed
  // endpoint.
  auto options = shell::dev::parseOptions(
      {"--port", "8123", "--endpoint", "claude=http://127.0.0.1:9/v1/messages/"});
  ASSERT_TRUE(options.has_value()) << options.error().text();
  EXPECT_EQ(options->port, 8123);
  EXPECT_EQ(options->endpoints.at("claude"), "http://127.0.0.1:9/v1/messages");
  EXPECT_EQ(options->endpoints.at("deepseek"), fixedEndpoints().at("deepseek"));
  // The first element spells out its type because the braces of the others give the compiler
  // nothing to deduce it from. 70000 is above the highest port, 65535, and "Claude" shows that
  // provider names are case-sensitive.
  for (std::vector<std::string> bad : {std::vector<std::string>{"--port"},
                                       {"--port", "x"},
                                       {"--port", "70000"},
                                       {"--verbose"},
                                       {"--endpoint", "claude"},
                                       {"--endpoint", "Claude=http://x"},
                                       {"--endpoint", "claude="}})
    EXPECT_FALSE(shell::dev::parseOptions(bad).has_value()) << bad.back();
}

}  // namespace
}  // namespace calyra::testing
