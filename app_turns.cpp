// Turns whose answers are kept: the answer streams to the page as SendMessageStream streams it,
// while the history keeps a draft of it and, when it ends in any way, the answer itself with
// its details.

#include <chrono>

#include "app.h"
#include "internal/history/draft_writer.h"

namespace calyra {

namespace {

using Clock = std::chrono::steady_clock;

// Stops of turns not (yet) running that are remembered at most.
constexpr std::size_t kRememberedStops = 256;

std::int64_t msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

struct App::Turn {
  std::string projectId;
  std::string answerId;
  std::string provider;
  std::string model;
  Clock::time_point started = Clock::now();
  std::stop_source cancel;

  std::mutex mutex;
  bool settled = false;
  // Keeps the text while it streams; none for a turn whose answer is not stored.
  std::unique_ptr<history::DraftWriter> writer;
  // The facts the stream gave beside the text (under `mutex`).
  std::string reasoning;
  providers::TokenUsage usage;
  std::string finishReason;
};

std::vector<std::shared_ptr<App::Turn>> App::runningTurns() {
  std::lock_guard lock(turnsMutex_);
  std::vector<std::shared_ptr<Turn>> list;
  for (const auto& [id, turn] : turns_) list.push_back(turn);
  return list;
}

void App::stopRunningTurns() {
  for (const auto& turn : runningTurns()) {
    turn->cancel.request_stop();
    if (store_) (void)settleTurn(*turn, TurnEnd::Stopped);
  }
}

void App::dropProjectTurns(const std::string& projectId) {
  for (const auto& turn : runningTurns()) {
    if (turn->projectId != projectId) continue;
    turn->cancel.request_stop();
    discardTurn(*turn);
  }
}

void App::discardTurn(Turn& turn) {
  std::lock_guard lock(turn.mutex);
  turn.settled = true;
  if (turn.writer) turn.writer->stop();
}

Status App::settleTurn(Turn& turn, TurnEnd end, const std::string& error) {
  std::lock_guard lock(turn.mutex);
  if (turn.settled) return {};
  turn.settled = true;
  if (!turn.writer) return {};
  turn.writer->stop();
  const std::string text = turn.writer->text();
  // A turn that failed before any text leaves nothing behind; a stopped one without text is
  // kept as the empty answer the page shows for it.
  if (end == TurnEnd::Failed && text.empty()) return {};

  history::Message answer;
  answer.ID = turn.answerId;
  answer.ProjectID = turn.projectId;
  answer.Role = "assistant";
  answer.Content = text.empty() ? history::kEmptyAnswer : text;
  history::MessageDetails details;
  details.Status = end == TurnEnd::Complete  ? history::kComplete
                   : end == TurnEnd::Stopped ? history::kStopped
                                             : history::kFailed;
  details.Provider = turn.provider;
  details.Model = turn.model;
  details.FirstPieceMs = turn.writer->firstPieceMs();
  details.DurationMs = msSince(turn.started);
  if (end == TurnEnd::Failed) details.Error = error;
  if (!turn.finishReason.empty()) details.FinishReason = turn.finishReason;
  details.InputTokens = turn.usage.Input;
  details.OutputTokens = turn.usage.Output;
  details.CachedTokens = turn.usage.Cached;
  if (!turn.reasoning.empty()) details.Reasoning = turn.reasoning;
  // A failure leaves the draft, if one was written, for the next start to recover; the page
  // is told, since the answer it shows is not (yet) kept.
  Status stored = store_->FinishAnswer(answer, details);
  if (!stored) {
    Error notStored("the answer was not saved", stored.error());
    ctx_.emitText("history-write-failed", notStored.text());
    return fail(notStored);
  }
  return {};
}

Status App::SendTurnStream(std::string projectId, std::string answerId, std::string provider,
                           std::string model, std::vector<providers::Message> messages) {
  auto turn = std::make_shared<Turn>();
  turn->projectId = std::move(projectId);
  turn->answerId = answerId;
  turn->provider = provider;
  turn->model = model;

  // Registered before anything else, so that a stop that follows the call at once finds it,
  // and one that came before it is honoured.
  std::uint64_t number = 0;
  {
    std::scoped_lock lock(turnsMutex_, streamsMutex_);
    if (cancelledTurns_.erase(answerId) > 0) turn->cancel.request_stop();
    turns_[answerId] = turn;
    number = nextStream_++;
    streams_.emplace(number, turn->cancel);
  }
  struct Unregister {
    App& app;
    std::shared_ptr<Turn> turn;
    std::uint64_t number;
    ~Unregister() {
      std::scoped_lock lock(app.turnsMutex_, app.streamsMutex_);
      if (auto it = app.turns_.find(turn->answerId); it != app.turns_.end() && it->second == turn)
        app.turns_.erase(it);
      app.streams_.erase(number);
    }
  } unregister{*this, turn, number};

  waitStarted();
  const Context& app = ctx_;
  {
    std::lock_guard lock(turn->mutex);
    // Deleted or shut down meanwhile: nothing is to be kept.
    if (turn->settled) return {};
    if (!turn->projectId.empty() && store_) {
      history::Draft draft;
      draft.MessageID = turn->answerId;
      draft.ProjectID = turn->projectId;
      draft.Provider = turn->provider;
      draft.Model = turn->model;
      turn->writer = std::make_unique<history::DraftWriter>(
          *store_, std::move(draft), turn->started, history::DraftWriter::Pacing{},
          [&app](const Error& e) { app.emitText("history-write-failed", e.text()); });
    }
  }
  // Stopped before the request: none is sent, and the answer is the empty one.
  if (turn->cancel.stop_requested()) {
    return settleTurn(*turn, TurnEnd::Stopped);
  }
  auto client = GetProvider(provider);
  if (!client) {
    (void)settleTurn(*turn, TurnEnd::Failed, client.error().text());
    return std::unexpected(client.error());
  }

  std::stop_callback forward(app.stop(), [turn] { turn->cancel.request_stop(); });
  const Context ctx(turn->cancel.get_token(), [&app](const std::string& name, codec::Json items) {
    app.emit(name, std::move(items));
  });
  if (turn->cancel.stop_requested() && !app.stopRequested()) {
    return settleTurn(*turn, TurnEnd::Stopped);
  }
  history::DraftWriter* writer = turn->writer.get();
  const std::string textEvent = "stream-chunk";
  const std::string factEvent = "stream-facts";
  Status streamed = (*client)->ChatStreamEvents(
      ctx, model, messages, [&](const providers::StreamEvent& event) -> Status {
        using Kind = providers::StreamEvent::Kind;
        if (event.kind == Kind::Text) {
          app.emitText(textEvent, event.text);
          if (writer) writer->append(event.text);
          return {};
        }
        // The facts go beside the text, never into it: the page shows them apart, and the
        // conversation sent back to a provider is made of the stored text alone.
        app.emit(factEvent, codec::Json::array({providers::factJson(event)}));
        if (event.kind == Kind::Reasoning && writer) writer->appendReasoning(event.text);
        std::lock_guard lock(turn->mutex);
        if (event.kind == Kind::Reasoning)
          turn->reasoning.append(event.text);
        else if (event.kind == Kind::Usage)
          turn->usage.merge(event.usage);
        else
          turn->finishReason = event.text;
        return {};
      });
  // An answer that streamed whole but could not be kept fails the turn with the store's cause.
  if (streamed) return settleTurn(*turn, TurnEnd::Complete);
  // Stopped by the page: what came so far is the whole answer.
  if (turn->cancel.stop_requested() && !app.stopRequested())
    return settleTurn(*turn, TurnEnd::Stopped);
  (void)settleTurn(*turn, app.stopRequested() ? TurnEnd::Stopped : TurnEnd::Failed,
                   streamed.error().text());
  return streamed;
}

Status App::CancelTurn(std::string answerId) {
  std::lock_guard lock(turnsMutex_);
  if (auto it = turns_.find(answerId); it != turns_.end()) {
    it->second->cancel.request_stop();
  } else {
    // A stop that arrives after its turn has ended stays here unused: the set is kept small.
    if (cancelledTurns_.size() >= kRememberedStops) cancelledTurns_.clear();
    cancelledTurns_.insert(std::move(answerId));
  }
  return {};
}

Result<codec::EncodedJson> App::GetMessageDetails(std::string projectId) {
  waitStarted();
  if (!store_) return fail(Error("history: store is not open"));
  auto list = store_->GetMessageDetails(projectId);
  if (!list) return fail(list.error());
  return codec::EncodedJson{codec::dump(history::detailsJson(*list))};
}

}  // namespace calyra
