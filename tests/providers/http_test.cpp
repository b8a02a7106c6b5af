#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "internal/http/client.h"
#include "internal/http/line_splitter.h"
#include "tests/providers/helpers.h"
#include "tests/support/fake_provider.h"

namespace {

using calyra::Result;
using calyra::Status;
using calyra::http::Client;
using calyra::http::LineSplitter;
using calyra::http::newRequest;
using calyra::http::Next;
using namespace calyra::fake;
using namespace std::chrono_literals;
using provider_tests::contextOf;

using Clock = std::chrono::steady_clock;

// ---- line splitting -----------------------------------------------------------------------

struct Lines {
  std::vector<std::string> got;
  Result<Next> fed = Next::More;
};

// Feeds `input` in the given pieces, then ends it.
Lines split(const std::vector<std::string_view>& pieces) {
  LineSplitter splitter;
  Lines out;
  auto sink = [&](std::string_view line) -> Result<Next> {
    out.got.emplace_back(line);
    return Next::More;
  };
  for (auto piece : pieces) {
    out.fed = splitter.feed(piece, sink);
    if (!out.fed) return out;
  }
  out.fed = splitter.finish(sink);
  return out;
}

TEST(LineSplitter, SameLinesWhereverTheBytesAreSplit) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a\nb\r\nc", {"a", "b", "c"}},      // LF, CR LF, last line without LF
      {"a\n", {"a"}},                      // a final LF adds no empty line
      {"\n\r\n", {"", ""}},                // blank lines are lines
      {"x\r", {"x"}},                      // a CR at the very end is a line end too
      {"a\r\r\nb\rc\n", {"a\r", "b\rc"}},  // only the CR right before the LF goes
      {"", {}},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
      std::string_view in = c.input;
      Lines two = split({in.substr(0, cut), in.substr(cut)});
      ASSERT_TRUE(two.fed) << c.input;
      EXPECT_EQ(two.got, c.lines) << "input " << c.input << " cut at " << cut;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < c.input.size(); ++i)
      bytes.push_back(std::string_view(c.input).substr(i, 1));
    EXPECT_EQ(split(bytes).got, c.lines) << "byte by byte: " << c.input;
  }
}

TEST(LineSplitter, LineLimitCountsTheLineEnd) {
  const std::size_t max = LineSplitter::kMaxLine;
  struct Case {
    std::string input;
    bool ok;
  };
  const std::vector<Case> cases = {
      {std::string(max - 1, 'x') + "\n", true},
      {std::string(max - 2, 'x') + "\r\n", true},
      {std::string(max, 'x') + "\n", false},
      {std::string(max - 1, 'x') + "\r\n", false},
      {std::string(max - 1, 'x'), true},  // a last line without its end
      {std::string(max, 'x'), false},
      {"short\n" + std::string(max + 10, 'x') + "\nnext\n", false},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {c.input.size(), std::size_t{4096}, std::size_t{1}}) {
      std::vector<std::string_view> pieces;
      for (std::size_t i = 0; i < c.input.size(); i += piece)
        pieces.push_back(std::string_view(c.input).substr(i, piece));
      Lines out = split(pieces);
      EXPECT_EQ(out.fed.has_value(), c.ok) << c.input.size() << " bytes in pieces of " << piece;
      if (!out.fed)
        EXPECT_EQ(out.fed.error().text(), "read body: line longer than 65536 bytes");
      else
        EXPECT_EQ(out.got.at(0).size(), c.input.find_first_of("\r\n") == std::string::npos
                                            ? c.input.size()
                                            : c.input.find_first_of("\r\n"));
    }
  }
}

TEST(LineSplitter, StopsAtTheSinksStopOrError) {
  LineSplitter splitter;
  std::vector<std::string> got;
  Result<Next> r = splitter.feed("a\nstop\nc\n", [&](std::string_view l) -> Result<Next> {
    got.emplace_back(l);
    return l == "stop" ? Next::Stop : Next::More;
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Next::Stop);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "stop"}));

  LineSplitter other;
  r = other.feed("a\nb\n", [](std::string_view) -> Result<Next> { return calyra::fail("mine"); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "mine");
}

// ---- requests -----------------------------------------------------------------------------

TEST(Request, RejectsWhatCannotBeSent) {
  auto bad = newRequest("GET", "not a url");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text().starts_with("parse not a url: ")) << bad.error().text();
  bad = newRequest("GET", "ftp://example.com/x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "parse ftp://example.com/x: unsupported scheme ftp");
  bad = newRequest("BAD METHOD", "http://127.0.0.1/");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(newRequest("POST", "https://api.example.com/v1//chat").has_value());
}

TEST(Client, SendsOnlyTheHeadersAndBodyItWasGiven) {
  FakeProvider server(replay({response(200, "ok")}));
  auto req = newRequest("POST", server.url() + "/v1/x?y=1", "{\"a\":1}");
  ASSERT_TRUE(req);
  req->headers.set("X-Api-Key", "first");
  req->headers.set("x-api-key", "secret-value");  // replaces, whatever the letter case
  req->headers.set("X-Empty", "");
  auto resp = Client().send(contextOf(), *req);
  ASSERT_TRUE(resp) << resp.error().text();
  EXPECT_EQ(resp->status(), 200);
  std::string body;
  ASSERT_TRUE(resp->readAll(body));
  EXPECT_EQ(body, "ok");

  auto got = server.requests().at(0);
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.path, "/v1/x?y=1");
  EXPECT_EQ(got.body, "{\"a\":1}");
  EXPECT_EQ(got.header("content-length"), "7");
  EXPECT_EQ(got.header("x-api-key"), "secret-value");
  EXPECT_EQ(got.header("x-empty"), "");
  int apiKeys = 0;
  for (const auto& [k, v] : got.headers) apiKeys += (k == "x-api-key" || k == "X-Api-Key");
  EXPECT_EQ(apiKeys, 1);
  // libcurl's own defaults stay out.
  EXPECT_FALSE(got.header("accept"));
  EXPECT_FALSE(got.header("content-type"));
  EXPECT_FALSE(got.header("expect"));
}

TEST(Client, RefusesHeaderValuesWithLineBreaksWithoutNamingThem) {
  FakeProvider server(replay({response(200, "ok")}));
  auto req = newRequest("GET", server.url() + "/");
  req->headers.set("Authorization", "Bearer sk-abc\r\nX-Injected: 1");
  auto resp = Client().send(contextOf(), *req);
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().text(),
            "GET " + server.url() + "/: invalid header field value for \"Authorization\"");
  EXPECT_TRUE(server.requests().empty());
}

TEST(Client, StatusIsKnownBeforeTheBodyAndErrorBodiesAreReadWhole) {
  // A 404 with a body far larger than one network read.
  std::string big(300000, 'e');
  FakeProvider server(replay({response(404, big)}));
  auto req = newRequest("GET", server.url() + "/");
  auto resp = Client().send(contextOf(), *req);
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->status(), 404);
  std::string body;
  ASSERT_TRUE(resp->readAll(body));
  EXPECT_EQ(body, big);

  // The head arrives, the body never does: the status is there all the same.
  FakeProvider silent([](const RecordedRequest&, Exchange& ex) {
    ex.write(streamHead(201));
    ex.hold();
  });
  std::stop_source stop;
  auto silentResp = Client().send(contextOf(stop.get_token()), *newRequest("GET", silent.url()));
  ASSERT_TRUE(silentResp);
  EXPECT_EQ(silentResp->status(), 201);
  stop.request_stop();
}

TEST(Client, BodyArrivesPieceByPieceAndADroppedConnectionIsAnError) {
  FakeProvider server(stream({"one\n", "two\n", "three"}, 20ms, /*drop=*/true));
  auto resp = Client().send(contextOf(), *newRequest("GET", server.url()));
  ASSERT_TRUE(resp);
  std::string got;
  Status st = resp->read([&](std::string_view b) -> Result<Next> {
    got.append(b);
    return Next::More;
  });
  EXPECT_EQ(got, "one\ntwo\nthree");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().text().starts_with("read body: ")) << st.error().text();
}

TEST(Client, ASinksErrorComesBackUnchangedAndStopEndsTheRead) {
  FakeProvider server(stream({"a", "b", "c"}, 10ms));
  auto resp = Client().send(contextOf(), *newRequest("GET", server.url()));
  ASSERT_TRUE(resp);
  int calls = 0;
  Status st = resp->read([&](std::string_view) -> Result<Next> {
    ++calls;
    return calyra::fail("callback says no");
  });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "callback says no");
  EXPECT_EQ(calls, 1);

  auto again = Client().send(contextOf(), *newRequest("GET", server.url()));
  ASSERT_TRUE(again);
  std::string got;
  st = again->read([&](std::string_view b) -> Result<Next> {
    got.append(b);
    return Next::Stop;
  });
  EXPECT_TRUE(st);
  EXPECT_EQ(got, "a");
}

TEST(Client, SendingToNobodyFailsWithTheRequestNamed) {
  auto resp = Client().send(contextOf(), *newRequest("GET", "http://127.0.0.1:9/x"));
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().text().starts_with("GET http://127.0.0.1:9/x: ")) << resp.error().text();
}

// Stop requested on another thread, `after` the call began waiting on a silent connection: the
// call returns well within the bound. The waits are placed at different points of libcurl's own
// one-second poll, which alone would let a stop go unnoticed for up to a second.
template <class F>
std::chrono::milliseconds timeToCancel(std::stop_source& stop, std::chrono::milliseconds after,
                                       F&& call) {
  auto running = std::async(std::launch::async, std::forward<F>(call));
  std::this_thread::sleep_for(after);
  EXPECT_EQ(running.wait_for(0ms), std::future_status::timeout) << "returned before the stop";
  const auto t0 = Clock::now();
  stop.request_stop();
  running.wait();
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
}

TEST(Client, StopAbortsASilentTransferAtOnce) {
  FakeProvider mute([](const RecordedRequest&, Exchange& ex) { ex.hold(); });
  FakeProvider quiet([](const RecordedRequest&, Exchange& ex) {
    ex.write(streamHead(200) + chunk("data: first\n"));
    ex.hold();
  });
  for (auto after : {150ms, 450ms, 750ms}) {
    SCOPED_TRACE(after.count());
    // A server that never answers: sending is cancelled.
    std::stop_source stop1;
    Result<calyra::http::Response> sent = calyra::fail("not run");
    auto took = timeToCancel(stop1, after, [&] {
      sent =
          Client().send(contextOf(stop1.get_token()), *newRequest("POST", mute.url() + "/a", "{}"));
    });
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text(), "POST " + mute.url() + "/a: request cancelled");
    EXPECT_LT(took, 300ms);

    // A stream that went quiet after its first bytes: reading is cancelled.
    std::stop_source stop2;
    auto resp = Client().send(contextOf(stop2.get_token()), *newRequest("GET", quiet.url()));
    ASSERT_TRUE(resp);
    std::string got;
    Status st;
    took = timeToCancel(stop2, after, [&] {
      st = resp->read([&](std::string_view b) -> Result<Next> {
        got.append(b);
        return Next::More;
      });
    });
    EXPECT_EQ(got, "data: first\n");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), "read body: request cancelled");
    EXPECT_LT(took, 300ms);
  }
}

}  // namespace
