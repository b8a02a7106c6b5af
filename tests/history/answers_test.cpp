// Answers with details, drafts while they stream, and drafts recovered after a crash.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "internal/history/draft_writer.h"
#include "tests/history/store_fixture.h"
#include "tests/support/json_lists.h"

using calyra::testing::messageRows;

namespace calyra::history {
namespace {

using namespace std::chrono_literals;

// Waits (generously: the machine may be loaded) until `done` holds.
template <class Done>
bool eventually(Done done) {
  // The steady clock keeps the limit right when the system time is changed. The condition is
  // tested before the clock, so one that already holds returns true at once, without a sleep.
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// MessageID, the finish reason, the token counts and the reasoning are left unset, so a test that
// compares whole values must fill in the id itself.
MessageDetails details(std::string status, std::optional<std::string> error = std::nullopt) {
  MessageDetails d;
  d.Status = std::move(status);
  d.Provider = "claude";
  d.Model = "claude-sonnet";
  d.FirstPieceMs = 120;
  d.DurationMs = 3400;
  d.Error = std::move(error);
  return d;
}

// Reasoning is not set here. The provider, model and times differ from those in details(), so a
// check can tell which of the two a stored row came from.
Draft draft(std::string id, std::string project, std::string content) {
  Draft d;
  d.MessageID = std::move(id);
  d.ProjectID = std::move(project);
  d.Provider = "deepseek";
  d.Model = "deepseek-chat";
  d.Content = std::move(content);
  d.FirstPieceMs = 80;
  d.DurationMs = 900;
  return d;
}

using AnswersTest = StoreTest;

TEST_F(AnswersTest, FinishedAnswerIsOneMessageWithDetailsAndNoDraft) {
  ASSERT_TRUE(store_->AddMessage(message("u1", "p1", "user", "question")));
  // The draft has the id of the answer that follows, and that shared id is how FinishAnswer knows
  // which draft to remove.
  ASSERT_TRUE(store_->SaveDraft(draft("a1", "p1", "partial")));
  ASSERT_TRUE(store_->FinishAnswer(message("a1", "p1", "assistant", "the whole answer"),
                                   details(kComplete)));
  ASSERT_TRUE(store_->AddMessage(message("u2", "p1", "user", "next")));
  ASSERT_TRUE(store_->FinishAnswer(message("a2", "p1", "assistant", "half"),
                                   details(kFailed, "stream: connection reset")));

  auto messages = messageRows(store_->GetMessagesJson("p1"));
  ASSERT_TRUE(messages);
  // Two questions and two answers: the draft saved under a1 does not add a row of its own.
  ASSERT_EQ(messages->size(), 4u);
  EXPECT_EQ((*messages)[1].ID, "a1");
  EXPECT_EQ((*messages)[1].Content, "the whole answer");
  EXPECT_EQ(rawScalar("SELECT count(*) FROM drafts"), "0");

  auto list = store_->GetMessageDetails("p1");
  ASSERT_TRUE(list) << list.error().text();
  ASSERT_EQ(list->size(), 2u);
  MessageDetails want = details(kComplete);
  // details() leaves the id empty, and the store takes it from the message passed along with the
  // details.
  want.MessageID = "a1";
  EXPECT_EQ((*list)[0], want);
  EXPECT_EQ((*list)[1].Status, "failed");
  EXPECT_EQ((*list)[1].Error, "stream: connection reset");
  // Values that are not set are written as null rather than left out, so the reader finds the same
  // keys in every entry.
  EXPECT_EQ(
      codec::dump(detailsJson({want})),
      R"([{"message_id":"a1","status":"complete","provider":"claude","model":"claude-sonnet",)"
      R"("first_piece_ms":120,"duration_ms":3400,"error":null,"finish_reason":null,)"
      R"("input_tokens":null,"output_tokens":null,"cached_tokens":null,"reasoning":null}])");
  // An empty list is encoded as null, not as [], so whoever reads this JSON has to accept both
  // forms.
  EXPECT_EQ(codec::dump(detailsJson({})), "null");

  // A message id that exists already: nothing of the answer is stored, its draft stays.
  ASSERT_TRUE(store_->SaveDraft(draft("a1", "p1", "again")));
  // The message, its details and the removal of the draft succeed or fail together. If they did
  // not, this refused call would turn the status from complete to stopped or lose the draft
  // "again".
  EXPECT_FALSE(store_->FinishAnswer(message("a1", "p1", "assistant", "x"), details(kStopped)));
  EXPECT_EQ(rawScalar("SELECT status FROM message_details WHERE message_id = 'a1'"), "complete");
  EXPECT_EQ(rawScalar("SELECT content FROM drafts WHERE message_id = 'a1'"), "again");
}

TEST_F(AnswersTest, LeftoverDraftsBecomeInterruptedAnswersOnce) {
  ASSERT_TRUE(store_->CreateProject(project("p1")));
  ASSERT_TRUE(store_->AddMessage(message("u1", "p1", "user", "question")));
  ASSERT_TRUE(store_->SaveDraft(draft("a1", "p1", "first flush")));
  // Saving under the same id replaces the earlier text. Three saves therefore leave two drafts, a1
  // and b1, which is the 2 that recovery reports below.
  ASSERT_TRUE(store_->SaveDraft(draft("a1", "p1", "first flush, second flush")));
  ASSERT_TRUE(store_->SaveDraft(draft("b1", "p2", "another project")));

  auto recovered = store_->RecoverDrafts();
  ASSERT_TRUE(recovered) << recovered.error().text();
  EXPECT_EQ(*recovered, 2);
  auto messages = messageRows(store_->GetMessagesJson("p1"));
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 2u);
  EXPECT_EQ((*messages)[1].ID, "a1");
  EXPECT_EQ((*messages)[1].Role, "assistant");
  EXPECT_EQ((*messages)[1].Content, "first flush, second flush");
  auto list = store_->GetMessageDetails("p1");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().Status, "interrupted");
  EXPECT_EQ(list->front().Provider, "deepseek");
  EXPECT_EQ(list->front().DurationMs, 900);
  EXPECT_EQ(rawScalar("SELECT count(*) FROM drafts"), "0");

  // The first recovery removed the drafts it turned into messages, so a second one finds none and
  // adds nothing. The three rows are u1, a1 and b1.
  auto again = store_->RecoverDrafts();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0);
  EXPECT_EQ(rawScalar("SELECT count(*) FROM conversations"), "3");
}

TEST_F(AnswersTest, ADraftsReasoningIsRecoveredIntoItsDetails) {
  ASSERT_TRUE(store_->CreateProject(project("p1")));
  Draft withText = draft("a1", "p1", "the answer so far");
  withText.Reasoning = "thinking first";
  ASSERT_TRUE(store_->SaveDraft(withText));
  // Cut while the model still reasoned: no text yet, kept as the empty answer.
  Draft reasoningOnly = draft("a2", "p1", "");
  // Recovery must not skip a draft because its text is empty, or this reasoning would be lost. The
  // message gets the placeholder "[empty response]" as its content.
  reasoningOnly.Reasoning = "still thinking";
  ASSERT_TRUE(store_->SaveDraft(reasoningOnly));
  ASSERT_TRUE(store_->SaveDraft(draft("a3", "p1", "no reasoning")));

  auto recovered = store_->RecoverDrafts();
  ASSERT_TRUE(recovered) << recovered.error().text();
  EXPECT_EQ(*recovered, 3);
  auto messages = messageRows(store_->GetMessagesJson("p1"));
  ASSERT_TRUE(messages);
  std::vector<std::string> contents;
  for (const auto& m : *messages) contents.push_back(m.Content);
  EXPECT_EQ(contents,
            (std::vector<std::string>{"the answer so far", "[empty response]", "no reasoning"}));
  auto list = store_->GetMessageDetails("p1");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].Reasoning, "thinking first");
  EXPECT_EQ((*list)[1].Reasoning, "still thinking");
  // A draft without reasoning comes back with no value, which is distinct from an empty text.
  EXPECT_EQ((*list)[2].Reasoning, std::nullopt);
}

TEST_F(AnswersTest, DeletingAProjectTakesItsDetailsAndDrafts) {
  ASSERT_TRUE(store_->CreateProject(project("p1")));
  ASSERT_TRUE(store_->CreateProject(project("p2")));
  ASSERT_TRUE(store_->FinishAnswer(message("a1", "p1", "assistant", "x"), details(kComplete)));
  ASSERT_TRUE(store_->FinishAnswer(message("a2", "p2", "assistant", "y"), details(kComplete)));
  // This draft has no finished message, so deleting the project has to find it by project id and
  // not through the project's messages.
  ASSERT_TRUE(store_->SaveDraft(draft("d1", "p1", "streaming")));
  ASSERT_TRUE(store_->DeleteProject("p1"));
  // group_concat joins all remaining ids into one text, so "a2" shows both that a1 is gone and
  // that the other project kept its row.
  EXPECT_EQ(rawScalar("SELECT group_concat(message_id) FROM message_details"), "a2");
  EXPECT_EQ(rawScalar("SELECT count(*) FROM drafts"), "0");
}

TEST_F(AnswersTest, DraftWriterWritesByTimeOrSizeNeverPerPiece) {
  // Size only: a long interval, so only the byte limit can cause a write.
  {
    DraftWriter writer(*store_, draft("a1", "p1", ""), DraftWriter::Clock::now(),
                       {.interval = std::chrono::hours(1), .bytes = 4096}, {});
    for (int i = 0; i < 1000; ++i) writer.append("abc");  // 3000 bytes in 1000 pieces
    // Gives an unwanted write time to show up before the count is checked.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(writer.writes(), 0u);
    EXPECT_EQ(rawScalar("SELECT count(*) FROM drafts"), "0");
    // 3000 + 1096 = 4096 bytes, exactly the limit, so reaching the limit is enough to cause a
    // write; it need not be passed.
    writer.append(std::string(1096, 'x'));
    // The write may come after append has returned, so the test waits for the count before it
    // reads the row.
    ASSERT_TRUE(eventually([&] { return writer.writes() == 1; }));
    EXPECT_EQ(rawScalar("SELECT length(content) FROM drafts WHERE message_id = 'a1'"), "4096");
    writer.stop();
    // Text appended after stop() is dropped: the size stays at 4096.
    writer.append("after the stop");
    EXPECT_EQ(writer.text().size(), 4096u);
  }
  // Time only: a piece waits at most the interval, also when the writer was idle before it.
  DraftWriter writer(*store_, draft("a2", "p1", ""), DraftWriter::Clock::now(),
                     {.interval = 100ms, .bytes = 1 << 20}, {});
  // Twice the interval passes with nothing to write. The count of 1 below therefore also shows
  // that an idle writer stores no empty draft.
  std::this_thread::sleep_for(200ms);
  writer.append("one piece");
  ASSERT_TRUE(eventually([&] { return writer.writes() == 1; }));
  EXPECT_EQ(rawScalar("SELECT content FROM drafts WHERE message_id = 'a2'"), "one piece");
  EXPECT_NE(rawScalar("SELECT first_piece_ms FROM drafts WHERE message_id = 'a2'"), "<null>");
  // Nothing new, nothing written.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(writer.writes(), 1u);
}

TEST_F(AnswersTest, DraftWriterThatCannotWriteKeepsTheTextAndSaysSoOnce) {
  // The trigger makes each insert into drafts fail with this text, which stands in for a full disk
  // and can be lifted later by dropping it.
  rawExec(
      "CREATE TRIGGER full_disk BEFORE INSERT ON drafts "
      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  // The mutex and the list are declared before the writer because its callback holds references to
  // them: locals are destroyed in reverse order, so both outlive the writer. The lock is needed
  // because the callback can run while the test reads the list.
  std::mutex mutex;
  std::vector<std::string> reported;
  DraftWriter writer(*store_, draft("a1", "p1", ""), DraftWriter::Clock::now(),
                     {.interval = 20ms, .bytes = 1 << 20}, [&](const Error& e) {
                       std::lock_guard lock(mutex);
                       reported.push_back(e.text());
                     });
  writer.append("kept ");
  // Waiting for the report makes sure that a write of "kept " has already failed before the second
  // piece is added.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return !reported.empty();
  }));
  writer.append("in memory");
  std::this_thread::sleep_for(200ms);  // several more tries
  rawExec("DROP TRIGGER full_disk");
  // Both pieces were appended before the trigger was dropped, so the first write that succeeds
  // must hold the whole text. A writer that discarded a piece after a failed write would store
  // less than "kept in memory".
  ASSERT_TRUE(eventually([&] { return writer.writes() >= 1; }));
  EXPECT_EQ(rawScalar("SELECT content FROM drafts WHERE message_id = 'a1'"), "kept in memory");
  // Declared after the writer, so the mutex is released before the writer's destructor runs.
  std::lock_guard lock(mutex);
  // One entry despite the repeated failures: the same trouble is not reported again on each try.
  EXPECT_EQ(reported, std::vector<std::string>{"database or disk is full"});
}

}  // namespace
}  // namespace calyra::history
