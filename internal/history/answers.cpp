// The history's record of answers: their details, their drafts while they stream, and the
// recovery of drafts that a crash left behind.

#include "internal/history/answers.h"

#include <sqlite3.h>

#include "internal/history/sqlite.h"
#include "internal/history/transaction.h"

namespace calyra::history {

namespace {

// Tests for presence, not for value: an optional holding 0 gives 0 and an absent one gives null,
// so a count of zero stays distinct from one never reported.
template <class T>
codec::Json orNull(const std::optional<T>& value) {
  return value ? codec::Json(*value) : codec::Json(nullptr);
}

}  // namespace

codec::Json detailsJson(const std::vector<MessageDetails>& list) {
  if (list.empty()) return nullptr;
  codec::Json out = codec::Json::array();
  for (const MessageDetails& d : list) {
    codec::Json item = codec::Json::object();
    item["message_id"] = d.MessageID;
    item["status"] = d.Status;
    item["provider"] = d.Provider;
    item["model"] = d.Model;
    item["first_piece_ms"] = orNull(d.FirstPieceMs);
    item["duration_ms"] = orNull(d.DurationMs);
    item["error"] = orNull(d.Error);
    item["finish_reason"] = orNull(d.FinishReason);
    item["input_tokens"] = orNull(d.InputTokens);
    item["output_tokens"] = orNull(d.OutputTokens);
    item["cached_tokens"] = orNull(d.CachedTokens);
    item["reasoning"] = orNull(d.Reasoning);
    out.push_back(std::move(item));
  }
  return out;
}

// The inner join leaves out details whose message is not in conversations, and the message row
// supplies the project to filter by. Messages with equal created_at are ordered by rowid.
Result<std::vector<MessageDetails>> Store::GetMessageDetails(const std::string& projectId) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  auto stmt = Statement::prepare(
      db_,
      "SELECT d.message_id, d.status, d.provider, d.model, d.first_piece_ms, d.duration_ms, "
      "d.error, d.finish_reason, d.input_tokens, d.output_tokens, d.cached_tokens, d.reasoning "
      "FROM message_details d JOIN conversations c ON c.id = d.message_id "
      "WHERE c.project_id = ? ORDER BY c.created_at, c.rowid");
  if (!stmt) return fail(stmt.error());
  if (auto bound = stmt->bind(projectId); !bound) return fail(bound.error());
  std::vector<MessageDetails> list;
  for (;;) {
    auto more = stmt->step();
    if (!more) return fail(more.error());
    if (!*more) return list;
    MessageDetails& d = list.emplace_back();
    // Column numbers follow the SELECT list, from 0 to 11. These four go through readText, which
    // fails on NULL; the chain stops at the first failure, so that error is the one returned.
    Status read = stmt->readText(0, d.MessageID);
    if (read) read = stmt->readText(1, d.Status);
    if (read) read = stmt->readText(2, d.Provider);
    if (read) read = stmt->readText(3, d.Model);
    if (!read) return fail(read.error());
    d.FirstPieceMs = stmt->optionalNumber(4);
    d.DurationMs = stmt->optionalNumber(5);
    // Reading a nullable text can fail, unlike a nullable number, so these three share one loop
    // and one check.
    for (auto [index, field] :
         {std::pair{6, &d.Error}, std::pair{7, &d.FinishReason}, std::pair{11, &d.Reasoning}}) {
      auto text = stmt->optionalText(index);
      if (!text) return fail(text.error());
      *field = std::move(*text);
    }
    d.InputTokens = stmt->optionalNumber(8);
    d.OutputTokens = stmt->optionalNumber(9);
    d.CachedTokens = stmt->optionalNumber(10);
  }
}

// The first save of an answer inserts its row; later ones replace the text, times and reasoning
// and leave project, provider and model as first stored. Content is the whole text so far, not an
// addition, so repeating a save does no harm.
Status Store::SaveDraft(const Draft& draft) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  return execute(db_,
                 "INSERT INTO drafts (message_id, project_id, provider, model, content, "
                 "first_piece_ms, duration_ms, reasoning) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                 "ON CONFLICT (message_id) DO UPDATE SET content = excluded.content, "
                 "first_piece_ms = excluded.first_piece_ms, duration_ms = excluded.duration_ms, "
                 "reasoning = excluded.reasoning",
                 draft.MessageID, draft.ProjectID, draft.Provider, draft.Model, draft.Content,
                 draft.FirstPieceMs, draft.DurationMs,
                 draft.Reasoning.empty() ? std::nullopt : std::optional(draft.Reasoning));
}

// Swaps the draft for the finished message in one transaction, so a crash between the statements
// cannot leave both or lose both. Each statement runs only if the one before it succeeded.
Status Store::FinishAnswer(const Message& answer, const MessageDetails& d) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  return inTransaction(db_, [&]() -> Status {
    Status status = execute(db_,
                            "INSERT INTO conversations (id, project_id, phase, role, content) "
                            "VALUES (?, ?, ?, ?, ?)",
                            answer.ID, answer.ProjectID, answer.Phase, answer.Role, answer.Content);
    if (status)
      status =
          execute(db_,
                  "INSERT OR REPLACE INTO message_details (message_id, status, provider, "
                  "model, first_piece_ms, duration_ms, error, finish_reason, input_tokens, "
                  "output_tokens, cached_tokens, reasoning) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  answer.ID, d.Status, d.Provider, d.Model, d.FirstPieceMs, d.DurationMs, d.Error,
                  d.FinishReason, d.InputTokens, d.OutputTokens, d.CachedTokens, d.Reasoning);
    // Deleting no row is a success too, as for an answer that ended before its first draft write.
    // A later SaveDraft would insert the row again, so drafting of this answer must be over by
    // now.
    if (status) status = execute(db_, "DELETE FROM drafts WHERE message_id = ?", answer.ID);
    return status;
  });
}

// Takes every row of drafts, so it must not run while an answer is streaming. Three drafts, one of
// them without text, become three assistant messages, one reading "[empty response]", each with
// its draft's created_at and the status "interrupted"; the result is 3.
Result<int> Store::RecoverDrafts() {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  int recovered = 0;
  Status status = inTransaction(db_, [&]() -> Status {
    // A draft whose message exists already (it cannot, as both change in one transaction)
    // keeps the message as it is.
    Status s = execute(db_,
                       "INSERT OR IGNORE INTO conversations (id, project_id, phase, role, "
                       "content, created_at) SELECT message_id, project_id, '', 'assistant', "
                       "CASE content WHEN '' THEN ? ELSE content END, created_at FROM drafts "
                       "ORDER BY rowid",
                       std::string(kEmptyAnswer));
    // Read before the next statement, whose own count would replace this one. Rows skipped by OR
    // IGNORE are not counted.
    if (s) recovered = sqlite3_changes(db_.get());
    if (s)
      s = execute(db_,
                  "INSERT OR IGNORE INTO message_details (message_id, status, provider, model, "
                  "first_piece_ms, duration_ms, reasoning) SELECT message_id, ?, provider, "
                  "model, first_piece_ms, duration_ms, reasoning FROM drafts",
                  std::string(kInterrupted));
    if (s) s = db_.exec("DELETE FROM drafts");
    return s;
  });
  if (!status) return fail(status.error());
  return recovered;
}

}  // namespace calyra::history
