/*
 * Follows a call across the bridge: its text is parsed into an id, a name and arguments, the
 * dispatcher finds the named operation in a table, decodes the arguments and runs it, and the
 * outcome becomes a result message. Results and events travel through one outbox, which a reader
 * drains in batches. Tests that need just the outcome use run(); those about messages, order or
 * threads use dispatch() with an outbox. The bound object counts its runs, which shows whether a
 * refused call got as far as the operation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "internal/bridge/dispatcher.h"
#include "internal/bridge/outbox.h"
#include "internal/context/context.h"
#include "internal/history/records.h"
#include "internal/templates/project_files.h"

namespace calyra::bridge {
namespace {

using namespace std::chrono_literals;

// A small object bound the way the application object is; it counts the operations it runs.
class Target {
 public:
  // Atomic because dispatched calls run on worker threads. The operations that count do so before
  // they can fail, so a run that ends in an error is counted too.
  std::atomic<int> runs{0};
  // Read by Burst without a lock, so a test sets it before it dispatches.
  Context ctx;

  std::string Echo(std::string text) {
    ++runs;
    return text;
  }
  bool Flag(bool value) {
    ++runs;
    return value;
  }
  Status Save(history::Project) {
    ++runs;
    return {};
  }
  Status Write(std::string, std::optional<templates::ProjectFiles> files) {
    ++runs;
    if (!files) return fail("no documents");
    return {};
  }
  // The count comes as a string: "2" gives the records p0 and p1, and "0" an empty list, which the
  // bridge encodes as null.
  Result<std::vector<history::Project>> List(std::string count) {
    ++runs;
    std::vector<history::Project> out(std::stoul(count));
    for (std::size_t i = 0; i < out.size(); ++i) out[i].ID = "p" + std::to_string(i);
    return out;
  }
  Result<history::Project> Get(std::string id) {
    ++runs;
    if (id.empty()) return fail("sql: no rows in result set");
    history::Project p;
    p.ID = id;
    return p;
  }
  Result<std::shared_ptr<Target>> Client(std::string) {
    ++runs;
    return std::make_shared<Target>();
  }
  Status Fail(std::string) {
    ++runs;
    return fail("no API key for claude", Error("keychain: no key for claude: secret not found"));
  }
  // Emits `count` events before it returns.
  Status Burst(std::string count) {
    ++runs;
    for (int i = 0, n = std::stoi(count); i < n; ++i) ctx.emit("tick", Json::array({i}));
    return {};
  }
  // Returns only once `expected` calls are inside it at the same time (or after a long wait).
  std::string Gather(std::string label) {
    // Each arrival raises the count and wakes the others, whose condition is checked again under
    // the lock. If calls ran one after another, the first would wait out its 30 seconds and answer
    // "alone", so the test fails instead of hanging.
    std::unique_lock lock(mutex_);
    ++inside_;
    gathered_.notify_all();
    const bool all = gathered_.wait_for(lock, 30s, [&] { return inside_ >= expected; });
    return all ? label : "alone";
  }
  // Set before the first dispatch, as Gather reads it from many threads. Left at 0, Gather returns
  // at once.
  int expected = 0;

 private:
  std::mutex mutex_;
  std::condition_variable gathered_;
  // Guarded by mutex_ and never lowered, so a waiter that wakes late still finds the target
  // reached.
  int inside_ = 0;
};

Table targetTable(const std::shared_ptr<Target>& t) {
  Table table;
  addOperation(table, "Echo", t, &Target::Echo);
  addOperation(table, "Flag", t, &Target::Flag);
  addOperation(table, "Save", t, &Target::Save);
  addOperation(table, "Write", t, &Target::Write);
  addOperation(table, "List", t, &Target::List);
  addOperation(table, "Get", t, &Target::Get);
  addOperation(table, "Client", t, &Target::Client);
  addOperation(table, "Fail", t, &Target::Fail);
  addOperation(table, "Burst", t, &Target::Burst);
  addOperation(table, "Gather", t, &Target::Gather);
  return table;
}

Json parsed(const std::string& text) {
  auto j = codec::parse(text);
  EXPECT_TRUE(j.has_value()) << text;
  return j.value_or(Json());
}

// Takes messages from `outbox` until the result with `id` has arrived (or a long time passed).
std::vector<Json> drainUntilResult(Outbox& outbox, const Json& id) {
  std::vector<Json> got;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto batch = outbox.wait(100ms);
    outbox.written(Outbox::sizeOf(batch));
    for (auto& text : batch) {
      got.push_back(parsed(text));
      // The order of the two conditions matters: indexing a non-const Json by a missing key adds
      // it as null, so asking an event for "id" would change it and break later comparisons.
      // Comparing ids as Json lets numbers and strings both serve.
      if (got.back()["type"] == "result" && got.back()["id"] == id) return got;
    }
  }
  ADD_FAILURE() << "no result for call " << id.dump();
  return got;
}

// An operation, its arguments, and the text expected back.
struct Case {
  std::string name;
  std::string args;
  std::string text;
};

TEST(Bridge, RejectsWrongArityAndUndecodableArgumentsWithoutRunning) {
  auto target = std::make_shared<Target>();
  Dispatcher dispatcher(targetTable(target));
  // A wrong argument is named by its position, counted from 1, a wrong field by the record's own
  // key: "Name": 7 is matched without regard to case and reported as "name".
  const Case cases[] = {
      {"Echo", "[]", "Echo: expected 1 argument, got 0"},
      {"Echo", R"(["a", "b"])", "Echo: expected 1 argument, got 2"},
      {"Write", R"(["demo"])", "Write: expected 2 arguments, got 1"},
      {"Echo", "[5]", R"(Echo: json: cannot decode number into "argument 1": expected a string)"},
      {"Echo", R"({"0": "a"})", "Echo: arguments must be an array"},
      {"Flag", R"(["true"])",
       R"(Flag: json: cannot decode string into "argument 1": expected a boolean)"},
      {"Save", R"(["p1"])",
       R"(Save: json: cannot decode string into "argument 1": expected an object)"},
      {"Save", R"([{"id": "p1", "Name": 7}])",
       R"(Save: json: cannot decode number into "name": expected a string)"},
      {"Write", R"(["demo", {"PlanMD": ["x"]}])",
       R"(Write: json: cannot decode array into "PlanMD": expected a string)"},
      {"Nope", "[]", "unknown operation: Nope"},
  };
  for (const auto& c : cases) {
    auto out = dispatcher.run(c.name, parsed(c.args));
    ASSERT_FALSE(out.has_value()) << c.name << " " << c.args;
    EXPECT_EQ(out.error().text(), c.text);
  }
  // No case reached its operation, not even those with the right number of arguments.
  EXPECT_EQ(target->runs.load(), 0);
}

TEST(Bridge, DecodesRecordsLeniently) {
  auto target = std::make_shared<Target>();
  Dispatcher dispatcher(targetTable(target));
  // Missing keys stay empty, unknown keys are ignored, keys match without regard to case.
  EXPECT_TRUE(dispatcher.run("Save", parsed(R"([{"ID": "p1", "extra": [1]}])")).has_value());
  // A null record is an absent optional, which this operation turns into its own failure.
  auto out = dispatcher.run("Write", parsed(R"(["demo", null])"));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().text(), "no documents");
  // Both calls ran, so "no documents" came from the operation and not from decoding.
  EXPECT_EQ(target->runs.load(), 2);
}

TEST(Bridge, EncodesResults) {
  auto target = std::make_shared<Target>();
  Dispatcher dispatcher(targetTable(target));
  // The rest of an otherwise empty project after its id, closing brace included. The results are
  // compared as text, so the order of the keys counts.
  const std::string empty = R"("name":"","tagline":"","path":"","provider":"","model":"",)"
                            R"("created_at":"","updated_at":""})";
  const Case cases[] = {
      // {operation, arguments, result}
      {"Echo", R"(["h\u00e9"])", "\"h\u00e9\""},
      {"Flag", "[false]", "false"},
      {"Save", "[{}]", "null"},  // only an error result: no value
      {"List", R"(["0"])", "null"},
      {"List", R"(["2"])", R"([{"id":"p0",)" + empty + R"(,{"id":"p1",)" + empty + "]"},
      {"Get", R"(["x"])", R"({"id":"x",)" + empty},
      {"Client", R"(["claude"])", "{}"},
  };
  for (const auto& c : cases) {
    auto out = dispatcher.run(c.name, parsed(c.args));
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error().text();
    EXPECT_EQ(codec::dump(*out), c.text) << c.name << " " << c.args;
  }
}

TEST(Bridge, RejectionCarriesTheErrorTextUnchanged) {
  auto target = std::make_shared<Target>();
  Dispatcher dispatcher(targetTable(target));
  Outbox outbox;
  dispatcher.dispatch({Json(7), "Fail", Json::array({"claude"})},
                      [&](std::string m) { outbox.push(std::move(m)); });
  auto got = drainUntilResult(outbox, 7);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(
      got[0],
      parsed(R"({"type":"result","id":7,"ok":false,)"
             R"("error":"no API key for claude: keychain: no key for claude: secret not found"})"));
}

TEST(Bridge, EventsSentBeforeAResultArriveBeforeItInOrder) {
  auto target = std::make_shared<Target>();
  Dispatcher dispatcher(targetTable(target));
  Outbox outbox;
  // Events go into the same outbox as the result; that single queue is what lets their order be
  // checked.
  target->ctx = Context(
      {}, [&](const std::string& name, Json items) { outbox.push(eventMessage(name, items)); });
  dispatcher.dispatch({Json("burst"), "Burst", Json::array({"1000"})},
                      [&](std::string m) { outbox.push(std::move(m)); });
  auto got = drainUntilResult(outbox, "burst");
  // 1000 ticks and the result. The drain stops at the result, so an event arriving after it would
  // leave the count short.
  ASSERT_EQ(got.size(), 1001u);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(got[i],
              parsed(R"({"type":"event","name":"tick","args":[)" + std::to_string(i) + "]}"));
  EXPECT_EQ(got[1000]["ok"], true);
  EXPECT_EQ(got[1000]["value"], nullptr);
}

TEST(Bridge, ConcurrentCallsEachSettleTheirOwn) {
  // All 50 calls must be inside Gather together, so a dispatcher with fewer threads than that
  // would fail the test.
  constexpr int kCalls = 50;
  auto target = std::make_shared<Target>();
  target->expected = kCalls;  // every call waits until all are running at once
  Dispatcher dispatcher(targetTable(target));
  Outbox outbox;
  for (int i = 0; i < kCalls; ++i)
    dispatcher.dispatch({Json(i), "Gather", Json::array({"call " + std::to_string(i)})},
                        [&](std::string m) { outbox.push(std::move(m)); });
  std::map<int, std::string> values;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (values.size() < kCalls && std::chrono::steady_clock::now() < deadline) {
    for (auto& text : outbox.wait(100ms)) {
      Json m = parsed(text);
      ASSERT_EQ(m["ok"], true) << text;
      // emplace reports false for an id already present, so a call answered twice is caught.
      EXPECT_TRUE(values.emplace(m["id"].get<int>(), m["value"].get<std::string>()).second);
    }
  }
  // Checked first, since values[i] below would insert an empty string for a missing id.
  ASSERT_EQ(values.size(), static_cast<std::size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(values[i], "call " + std::to_string(i));
  // A worker counts until its thread is done, just after it settles.
  for (int i = 0; i < 1000 && dispatcher.inFlight() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(dispatcher.inFlight(), 0u);
}

TEST(Bridge, ReadsCallMessages) {
  auto call = parseCall(R"({"id": 3, "name": "Greet", "args": ["Ada"]})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->id, 3);
  EXPECT_EQ(call->name, "Greet");
  EXPECT_EQ(call->args, Json::array({"Ada"}));
  // No args is no arguments; a missing name is answered as an unknown operation.
  call = parseCall(R"({"id": "a", "args": null})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->args, Json::array());
  EXPECT_EQ(call->name, "");
  // Without an id there is nobody to answer.
  for (const char* text : {"", "[1]", R"({"name": "Greet"})", R"({"id": [1], "name": "Greet"})"})
    EXPECT_FALSE(parseCall(text).has_value()) << text;
}

// The window's reader of calls: nesting past the limit is refused before a tree of it exists,
// in any key, the arguments included; within the limit the call runs.
TEST(Bridge, CallsNestedAtEveryDepth) {
  auto target = std::make_shared<Target>();
  Dispatcher dispatcher(targetTable(target));
  // 256 is the last depth accepted and 257 the first refused; the largest could exhaust the stack
  // of a parser that recursed per level.
  for (std::size_t depth : {10u, 256u, 257u, 100'000u, 1'000'000u}) {
    SCOPED_TRACE(depth);
    // The call object is the first level.
    const std::string nest = std::string(depth - 1, '[') + std::string(depth - 1, ']');
    // Both texts reach exactly depth levels. For 256, the first is the call object and 255 arrays;
    // the second spends a level on the object under "y", so it has 254 arrays. Neither key is
    // known to a call, and one comes before the arguments, the other after.
    const std::string texts[] = {
        R"({"id":1,"name":"Echo","x":)" + nest + R"(,"args":["a"]})",
        R"({"id":1,"name":"Echo","args":["a"],"y":{"z":)" + std::string(depth - 2, '[') +
            std::string(depth - 2, ']') + "}}",
    };
    for (const std::string& text : texts) {
      auto call = parseCall(text);
      if (depth > 256) {
        ASSERT_FALSE(call.has_value());
        EXPECT_EQ(call.error().text(), "bridge: json: nesting deeper than 256 levels");
        continue;
      }
      ASSERT_TRUE(call.has_value()) << call.error().text();
      EXPECT_EQ(dispatcher.run(call->name, call->args), Json("a"));
    }
    // Nested arguments within the limit are decoded, and refused as any wrong type is.
    if (depth <= 256) {
      // Here the outermost array is the argument list itself, so argument 1 is the array inside
      // it: the number of arguments fits and the type does not.
      auto call = parseCall(R"({"id":1,"name":"Echo","args":)" + nest + "}");
      ASSERT_TRUE(call.has_value());
      auto ran = dispatcher.run(call->name, call->args);
      ASSERT_FALSE(ran.has_value());
      EXPECT_EQ(ran.error().text(),
                R"(Echo: json: cannot decode array into "argument 1": expected a string)");
    }
  }
}

TEST(Bridge, LoneSurrogatesInCallsDecodeAsReplacementCharacters) {
  auto target = std::make_shared<Target>();
  Dispatcher dispatcher(targetTable(target));
  // What JSON.stringify writes for a string holding lone surrogates, low and high.
  auto call = parseCall(R"({"id":1,"name":"Echo","args":["a\udc80b\ud800"]})");
  ASSERT_TRUE(call.has_value()) << call.error().text();
  // The literal is in two parts because b is a hex digit: written on, it would be taken into the
  // \xBD escape.
  EXPECT_EQ(dispatcher.run(call->name, call->args), Json("a\xEF\xBF\xBD"
                                                         "b\xEF\xBF\xBD"));
}

// Results are written as text around the value; they read exactly as the tree form did.
TEST(Bridge, ResultMessagesReadAsTheirTreeForm) {
  auto target = std::make_shared<Target>();
  Dispatcher dispatcher(targetTable(target));
  Outbox outbox;
  // The expected text comes from dumping the whole message as one tree, so a difference in
  // escaping, spacing or key order shows.
  const auto tree = [](const Json& id, const Json& value) {
    return codec::dump({{"type", "result"}, {"id", id}, {"ok", true}, {"value", value}});
  };
  // Characters that JSON must escape, a line separator, one beyond the 16-bit range, and bytes
  // that are not UTF-8: 0xff, then a three-byte sequence cut off after two.
  const std::string tricky = "q\"\\ \n\x01 \u2028 \U0001F600 \xff\xe2\x82";
  const auto project = [](std::string id) {
    history::Project p;
    p.ID = std::move(id);
    return p;
  };
  struct {
    // An integer, a string with a quote and a fraction all serve as ids and must come back as
    // sent.
    Json id;
    const char* name;
    Json args;
    Json value;
  } cases[] = {
      {1, "Echo", Json::array({tricky}), Json(tricky)},
      {"s\"id", "Flag", Json::array({true}), true},
      {2.5, "Save", Json::array({Json::object()}), nullptr},
      {3, "List", Json::array({"0"}), nullptr},
      {4, "List", Json::array({"3"}),
       codec::encode(std::vector{project("p0"), project("p1"), project("p2")})},
      {5, "Get", Json::array({tricky}), codec::encode(project(tricky))},
      {6, "Client", Json::array({"x"}), Json::object()},
  };
  for (const auto& c : cases) {
    dispatcher.dispatch({c.id, c.name, c.args}, [&](std::string m) { outbox.push(std::move(m)); });
    // Each result is awaited before the next call is dispatched, so a batch holds exactly one
    // message.
    auto got = outbox.wait(60s);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0], tree(c.id, c.value)) << c.name;
  }
  dispatcher.dispatch({8, "Fail", Json::array({"x"})},
                      [&](std::string m) { outbox.push(std::move(m)); });
  auto got = outbox.wait(60s);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], codec::dump({{"type", "result"},
                                 {"id", 8},
                                 {"ok", false},
                                 {"error",
                                  "no API key for claude: keychain: no key for claude: "
                                  "secret not found"}}));
}

// The one-string event form is written without a tree: the same text as the tree's dump.
TEST(Bridge, OneStringEventsReadAsTheirTreeForm) {
  const std::string texts[] = {"", "piece", "q\"uote\\ \n\x01 \u2028 \U0001F600",
                               std::string("bad \xff\xe2\x82 end"), std::string(100000, 'x')};
  for (const auto& text : texts) {
    const std::string tree =
        codec::dump({{"type", "event"}, {"name", "stream-chunk"}, {"args", Json::array({text})}});
    // Four ways to pass the one string: a view, a string, an array holding it, and a bare Json
    // string, which is wrapped into a one-element array.
    EXPECT_EQ(eventMessage("stream-chunk", std::string_view(text)), tree);
    EXPECT_EQ(eventMessage("stream-chunk", text), tree);
    EXPECT_EQ(eventMessage("stream-chunk", Json::array({text})), tree);
    EXPECT_EQ(eventMessage("stream-chunk", Json(text)), tree);
  }
  EXPECT_EQ(eventMessage("n\"ame", "x"), R"({"type":"event","name":"n\"ame","args":["x"]})");
  EXPECT_EQ(eventMessage("tick", Json::array({1, "a"})),
            R"({"type":"event","name":"tick","args":[1,"a"]})");
}

TEST(Outbox, WakesOncePerTakeAndDropsAfterClose) {
  int wakes = 0;
  // The callback holds a reference to wakes, so the counter is declared first and outlives the
  // outbox.
  Outbox outbox([&] { ++wakes; });
  outbox.push("a");
  outbox.push("b");
  // The wake comes with the first push into an empty queue; "b" joins what is already waiting to
  // be taken.
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(outbox.take(), (std::deque<std::string>{"a", "b"}));
  outbox.push("c");
  EXPECT_EQ(wakes, 2);
  outbox.close();
  // Dropped, while "c", queued before the close, can still be taken.
  outbox.push("d");
  EXPECT_EQ(outbox.wait(10s), (std::deque<std::string>{"c"}));  // closed: returns at once
  EXPECT_TRUE(outbox.wait(10s).empty());
}

}  // namespace
}  // namespace calyra::bridge
