// Turns whose answers are kept: what the history holds after a turn that completes, fails
// after some text, is stopped (also before its request), is cut short by shutdown, or whose
// project is deleted while it streams.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "internal/history/sqlite.h"
#include "internal/settings/keychain.h"
#include "tests/providers/helpers.h"
#include "tests/providers/relay_fixture.h"
#include "tests/support/json_lists.h"

using calyra::testing::messageRows;

namespace {

using calyra::Status;
using calyra::codec::Json;
using provider_tests::silentAfter;
using provider_tests::StartedApp;
using provider_tests::waitForEvents;
using namespace std::chrono_literals;

// SendTurnStream returns when the turn is over, so a test that acts during a turn needs it on
// another thread. The id is copied because the parameter is gone before the task ends; the app is
// held by reference and must outlive the call. The future's destructor waits for the task, and the
// tests declare the future after the app, so it goes first.
std::future<Status> turnInBackground(calyra::App& app, std::string answerId) {
  return std::async(std::launch::async, [&app, answerId] {
    return app.SendTurnStream("p1", answerId, "deepseek", "m", {{"user", "hi"}});
  });
}

// The assistant messages of p1 as (id, content), and their details as the page gets them.
struct Kept {
  std::vector<std::pair<std::string, std::string>> answers;
  Json details;
};

// Failures are noted with EXPECT because ASSERT cannot be used in a function that returns a value;
// the caller then gets whatever was read. For a project without kept answers the details are JSON
// null, not an empty list, as the deletion test expects.
Kept keptIn(calyra::App& app) {
  Kept kept;
  auto messages = messageRows(app.GetMessagesEncoded("p1"));
  EXPECT_TRUE(messages) << messages.error().text();
  if (messages)
    for (const auto& m : *messages)
      if (m.Role == "assistant") kept.answers.emplace_back(m.ID, m.Content);
  auto details = app.GetMessageDetails("p1");
  EXPECT_TRUE(details) << details.error().text();
  if (details) kept.details = *calyra::codec::parse(details->text);
  return kept;
}

TEST(Turn, CompleteAnswerIsStoredOnceWithItsDetails) {
  StartedApp s;
  ASSERT_TRUE(calyra::settings::SetAPIKey("deepseek", "sk-ds"));
  ASSERT_TRUE(s.app->SendTurnStream("p1", "a1", "deepseek", "deepseek-chat", {{"user", "hi"}}));
  std::size_t pieces = 0;
  // The comparison adds 0 or 1, so this counts the stream-chunk events and passes over those of
  // other names.
  for (const auto& e : s.events.all()) pieces += e.name == "stream-chunk";
  EXPECT_EQ(pieces, 3u);  // the same pieces SendMessageStream emits

  // Nothing streamed: stored as the page always stored an empty answer.
  s.emulation->setScript(
      provider_tests::scripted([](calyra::fake::Script& sc) { sc.pieces = {}; }));
  ASSERT_TRUE(s.app->SendTurnStream("p1", "a2", "deepseek", "deepseek-chat", {{"user", "hi"}}));
  // No project: streamed, not stored.
  ASSERT_TRUE(s.app->SendTurnStream("", "a3", "deepseek", "deepseek-chat", {{"user", "hi"}}));

  Kept kept = keptIn(*s.app);
  using Pair = std::pair<std::string, std::string>;
  // The turn without a project, a3, appears neither here nor among the details below.
  EXPECT_EQ(kept.answers, (std::vector<Pair>{{"a1", "Hello from the fake provider."},
                                             {"a2", "[empty response]"}}));
  ASSERT_EQ(kept.details.size(), 2u);
  const Json& d = kept.details[0];
  EXPECT_EQ(d["message_id"], "a1");
  EXPECT_EQ(d["status"], "complete");
  EXPECT_EQ(d["provider"], "deepseek");
  EXPECT_EQ(d["model"], "deepseek-chat");
  EXPECT_TRUE(d["first_piece_ms"].is_number());
  EXPECT_TRUE(d["duration_ms"].is_number());
  EXPECT_GE(d["duration_ms"].get<long>(), d["first_piece_ms"].get<long>());
  EXPECT_TRUE(d["error"].is_null());
  // The empty answer had no first piece, and its time is null rather than 0.
  EXPECT_TRUE(kept.details[1]["first_piece_ms"].is_null());
}

TEST(Turn, FactsBesideTheTextLeaveAsTheirOwnEventsAndAreKeptInTheDetails) {
  StartedApp s;
  ASSERT_TRUE(calyra::settings::SetAPIKey("deepseek", "sk-ds"));
  s.emulation->setScript(
      provider_tests::scripted([](calyra::fake::Script& sc) { sc.recorded = "reasoner"; }));
  ASSERT_TRUE(s.app->SendTurnStream("p1", "a1", "deepseek", "deepseek-reasoner", {{"user", "hi"}}));
  std::vector<std::string> seen;
  for (const auto& e : s.events.all()) {
    // Checked before the first item is read below; an event without items would otherwise be
    // indexed out of range.
    ASSERT_EQ(e.items.size(), 1u);
    seen.push_back(e.name + " " + calyra::codec::dump(e.items[0]));
  }
  // Both event names are compared in one list, so their order relative to each other is fixed too:
  // reasoning, then text, then the finish reason and usage. The items are compared as dumped text,
  // which also pins their keys.
  EXPECT_EQ(
      seen,
      (std::vector<std::string>{
          R"(stream-facts {"kind":"reasoning","text":"The user"})",
          R"(stream-facts {"kind":"reasoning","text":" greets me."})",
          "stream-facts {\"kind\":\"reasoning\",\"text\":\" I should answer "
          "\xe2\x80\x9c"
          "briefly\xe2\x80\x9d.\"}",
          R"(stream-chunk "Hello")",
          R"(stream-chunk "! How can I help?")",
          R"(stream-facts {"kind":"finish","reason":"stop"})",
          R"(stream-facts {"kind":"usage","input_tokens":12,"output_tokens":48,"cached_tokens":0})",
      }));

  // Reasoning that never turns into an answer: the empty answer, its reasoning kept.
  s.server.setHandler(calyra::fake::stream(
      {provider_tests::event(
           R"({"choices":[{"delta":{"content":null,"reasoning_content":"hm"}}]})"),
       "data: [DONE]\n\n"}));
  ASSERT_TRUE(s.app->SendTurnStream("p1", "a2", "deepseek", "deepseek-reasoner", {{"user", "hi"}}));

  Kept kept = keptIn(*s.app);
  using Pair = std::pair<std::string, std::string>;
  // The text alone is the answer, and so the conversation a provider is sent later.
  EXPECT_EQ(kept.answers,
            (std::vector<Pair>{{"a1", "Hello! How can I help?"}, {"a2", "[empty response]"}}));
  ASSERT_EQ(kept.details.size(), 2u);
  const Json& d = kept.details[0];
  // The three reasoning pieces are joined as they came, with nothing put between them; the spaces
  // are their own.
  EXPECT_EQ(d["reasoning"],
            "The user greets me. I should answer \xe2\x80\x9c"
            "briefly\xe2\x80\x9d.");
  EXPECT_EQ(d["finish_reason"], "stop");
  EXPECT_EQ(d["input_tokens"], 12);
  EXPECT_EQ(d["output_tokens"], 48);
  // The provider reported zero cached tokens, so 0 is stored; the second answer, whose stream
  // carried no usage, has null for its input tokens below.
  EXPECT_EQ(d["cached_tokens"], 0);
  const Json& empty = kept.details[1];
  EXPECT_EQ(empty["reasoning"], "hm");
  EXPECT_TRUE(empty["finish_reason"].is_null());
  EXPECT_TRUE(empty["input_tokens"].is_null());
}

TEST(Turn, FailureAfterTextKeepsTheTextAsFailedAndBeforeAnyTextKeepsNothing) {
  StartedApp s;
  ASSERT_TRUE(calyra::settings::SetAPIKey("claude", "sk-ant"));
  s.server.setHandler(calyra::fake::stream(
      {provider_tests::claudeDelta("one "), provider_tests::claudeDelta("two "),
       provider_tests::claudeDelta("three"),
       "event: error\n" +
           provider_tests::event(
               R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})")}));
  auto failed = s.app->SendTurnStream("p1", "a1", "claude", "claude-x", {{"user", "hi"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "claude: stream error: overloaded_error: Overloaded");

  // No text comes before the connection drops, so this turn returns an error and leaves nothing in
  // the history.
  s.server.setHandler(calyra::fake::stream({}, {}, /*drop=*/true));
  EXPECT_FALSE(s.app->SendTurnStream("p1", "a2", "claude", "claude-x", {{"user", "hi"}}));
  // No key: fails before any request, as SendMessageStream does.
  auto keyless = s.app->SendTurnStream("p1", "a3", "nobody", "m", {{"user", "hi"}});
  ASSERT_FALSE(keyless);
  EXPECT_TRUE(keyless.error().text().starts_with("no API key for nobody: "))
      << keyless.error().text();

  Kept kept = keptIn(*s.app);
  using Pair = std::pair<std::string, std::string>;
  // Three turns failed, but only the one that had already delivered text is kept, with its pieces
  // joined.
  EXPECT_EQ(kept.answers, (std::vector<Pair>{{"a1", "one two three"}}));
  ASSERT_EQ(kept.details.size(), 1u);
  EXPECT_EQ(kept.details[0]["status"], "failed");
  // The stored error is word for word the one the call returned.
  EXPECT_EQ(kept.details[0]["error"], "claude: stream error: overloaded_error: Overloaded");
}

TEST(Turn, StopKeepsWhatCameAndAStopBeforeTheTurnSendsNothing) {
  StartedApp s;
  ASSERT_TRUE(calyra::settings::SetAPIKey("deepseek", "sk-ds"));
  s.server.setHandler(silentAfter({"One", " two"}));

  // Stopped before it began: it ends at once with the empty answer, and no request reaches
  // the provider.
  s.server.clearRequests();  // the model refresh of start-up
  // A stop may come before its turn: it is remembered by answer id and takes effect when that turn
  // is sent. The turn then succeeds with the empty answer, marked as stopped.
  EXPECT_TRUE(s.app->CancelTurn("early"));
  EXPECT_TRUE(s.app->SendTurnStream("p1", "early", "deepseek", "m", {{"user", "hi"}}));
  EXPECT_TRUE(s.server.requests().empty());

  auto call = turnInBackground(*s.app, "a1");
  // Waiting for both pieces makes the kept text certain; a stop sent sooner could leave just
  // "One".
  ASSERT_TRUE(waitForEvents(s.events, 2));
  EXPECT_TRUE(s.app->CancelTurn("other"));  // another turn's stop leaves this one alone
  // A timeout is the wanted result here: the turn is still running after the stop meant for
  // another id.
  EXPECT_EQ(call.wait_for(200ms), std::future_status::timeout);
  EXPECT_TRUE(s.app->CancelTurn("a1"));
  // The wait has a limit so that a stop without effect fails the test, where get alone would
  // block. The call then returns success, since a stop is not an error.
  ASSERT_EQ(call.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(call.get());

  Kept kept = keptIn(*s.app);
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(kept.answers, (std::vector<Pair>{{"early", "[empty response]"}, {"a1", "One two"}}));
  ASSERT_EQ(kept.details.size(), 2u);
  EXPECT_EQ(kept.details[0]["status"], "stopped");
  EXPECT_TRUE(kept.details[0]["first_piece_ms"].is_null());
  EXPECT_EQ(kept.details[1]["status"], "stopped");
}

TEST(Turn, ShutdownKeepsTheAnswerSoFarAsStopped) {
  auto s = std::make_unique<StartedApp>();
  ASSERT_TRUE(calyra::settings::SetAPIKey("deepseek", "sk-ds"));
  s->server.setHandler(silentAfter({"Half", " of it"}));
  auto call = turnInBackground(*s->app, "a1");
  ASSERT_TRUE(waitForEvents(s->events, 2));
  s->app->shutdown();
  s->stop.request_stop();
  // What matters here is that the call ends; whether it reports success is not checked.
  ASSERT_EQ(call.wait_for(20s), std::future_status::ready);

  // The app is shut down, so the history is read straight from its database file.
  auto store = calyra::history::OpenDB((s->home.dataDir() / "history.db").string());
  ASSERT_TRUE(store) << store.error().text();
  auto messages = messageRows((*store)->GetMessagesJson("p1"));
  ASSERT_TRUE(messages);
  // No role is filtered out here, so a single row also shows that the turn stores the answer alone
  // and not the user's "hi".
  ASSERT_EQ(messages->size(), 1u);
  EXPECT_EQ(messages->front().Content, "Half of it");
  auto details = (*store)->GetMessageDetails("p1");
  ASSERT_TRUE(details);
  ASSERT_EQ(details->size(), 1u);
  EXPECT_EQ(details->front().Status, "stopped");
  // Nothing was left to recover.
  auto recovered = (*store)->RecoverDrafts();
  ASSERT_TRUE(recovered);
  EXPECT_EQ(*recovered, 0);
}

TEST(Turn, DeletingTheProjectEndsItsStreamingAnswerAndKeepsNothing) {
  StartedApp s;
  ASSERT_TRUE(calyra::settings::SetAPIKey("deepseek", "sk-ds"));
  calyra::history::Project p;
  p.ID = "p1";
  p.Name = "doomed";
  ASSERT_TRUE(s.app->CreateProject(p));
  s.server.setHandler(silentAfter({std::string(5000, 'x')}));  // enough for a draft at once
  auto call = turnInBackground(*s.app, "a1");
  ASSERT_TRUE(waitForEvents(s.events, 1));
  // Nobody cancels the turn: the deletion itself has to end it, and the call still returns
  // success.
  ASSERT_TRUE(s.app->DeleteProject("p1"));
  ASSERT_EQ(call.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(call.get());

  Kept kept = keptIn(*s.app);
  EXPECT_TRUE(kept.answers.empty());
  EXPECT_TRUE(kept.details.is_null());
  auto store = calyra::history::OpenDB((s.home.dataDir() / "history.db").string());
  ASSERT_TRUE(store);
  auto recovered = (*store)->RecoverDrafts();
  ASSERT_TRUE(recovered);
  // A draft left behind by the deleted project would be counted here and could bring its answer
  // back; zero shows that the deletion left none.
  EXPECT_EQ(*recovered, 0);
}

}  // namespace
