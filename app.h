#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "internal/context/context.h"
#include "internal/errors/error.h"
#include "internal/history/records.h"
#include "internal/history/sqlite.h"
#include "internal/providers/manager.h"
#include "internal/providers/provider.h"
#include "internal/settings/config.h"
#include "internal/settings/custom_providers.h"
#include "internal/templates/project_files.h"

namespace calyra {

// Provider identifier → endpoint URL (no trailing slash).
using EndpointTable = std::map<std::string, std::string>;

// The four providers' fixed public endpoints, used by the shipped application.
EndpointTable fixedEndpoints();

// The application object: every public operation is bound to the page by name.
//
// Threads: `startup` runs on a thread of its own; each bound operation runs on a worker
// thread of its own, concurrently with the others, with the end of start-up and with the
// periodic model refresh. Operations that need the settings or the store wait until start-up
// has put them in place. `shutdown` runs once, on the shell's main thread, at the end.
class App {
 public:
  // Clients are built with `endpoints`; only tests and the development host pass another table.
  explicit App(EndpointTable endpoints = fixedEndpoints());
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- lifecycle (called by the shell, not bound) -------------------------------------------
  // Context, settings, database, provider registry, first model refresh, periodic refresh.
  // A database that cannot be opened ends the process with "failed to open history db: ...".
  void startup(Context ctx);
  // Steps 1-4 of start-up only; returns the database failure instead of ending the process.
  Status startupStores(Context ctx);
  void shutdown();

  // ---- settings and keys --------------------------------------------------------------------
  settings::Config GetSettings();
  Status SaveSettings(settings::Config cfg);
  Status SetAPIKey(std::string provider, std::string key);
  bool HasAPIKey(std::string provider);

  // ---- history ------------------------------------------------------------------------------
  Status CreateProject(history::Project p);
  Status UpdateProject(history::Project p);
  // Removes the project and all its messages together; an unknown identifier removes nothing.
  Status DeleteProject(std::string id);
  // The project list as the JSON text the page receives, written without a record list between.
  Result<codec::EncodedJson> ListProjectsEncoded();
  Result<history::Project> GetProject(std::string id);
  Status AddMessage(history::Message m);
  // A project's messages as the JSON text the page receives, as ListProjectsEncoded.
  Result<codec::EncodedJson> GetMessagesEncoded(std::string projectId);
  Result<std::vector<history::ProviderModel>> GetCachedModels(std::string provider);
  // Projects whose names and messages whose texts hold the words of `query`, taken literally
  // (no character is query syntax; the last word may be the start of one), best first: five
  // project names at most, then messages, `limit` hits in all (below 1: 50; at most 500). Each hit:
  // project_id, project_name, message_id and role (both empty for a project's name), created_at,
  // snippet (plain text) and ranges, the matched words in the snippet as [start, end) offsets in
  // UTF-16 code units, as JavaScript strings count. A query without words finds nothing; no hits
  // give null.
  Result<codec::EncodedJson> SearchMessages(std::string query, std::int64_t limit);
  // The same over one project's messages only.
  Result<codec::EncodedJson> SearchProjectMessages(std::string projectId, std::string query,
                                                   std::int64_t limit);

  // ---- versions of messages (a conversation is a tree; see history::Store) -------------------
  // Stores `m` as following `parentId` ("" for the first message); names a project without a
  // name after its first user message.
  Status AddMessageAfter(history::Message m, std::string parentId);
  // Stores `edited` as a new, shown version of the message `messageId`.
  Status EditMessage(std::string messageId, history::Message edited);
  // The answer SendTurnStream will store under `answerId` follows `parentId`.
  Status PlaceAnswer(std::string projectId, std::string parentId, std::string answerId);
  // The answer SendTurnStream will store under `newAnswerId` is a new, shown version of
  // `answerId`.
  Status RegenerateAnswer(std::string projectId, std::string answerId, std::string newAnswerId);
  Status ChooseVersion(std::string projectId, std::string messageId);
  Result<std::vector<history::VersionSet>> GetVersions(std::string projectId);

  // ---- per-project settings -----------------------------------------------------------------
  Result<history::ProjectSettings> GetProjectSettings(std::string projectId);
  Status SetProjectInstructions(std::string projectId, std::string text);
  Status SetPinnedPaths(std::string projectId, std::vector<std::string> paths);

  // ---- path analysis ------------------------------------------------------------------------
  std::string AnalyzePath(std::string path);

  // ---- providers ----------------------------------------------------------------------------
  Result<std::shared_ptr<providers::LLMProvider>> GetProvider(std::string provider);
  Result<providers::ChatResponse> SendMessage(std::string provider, std::string model,
                                              std::vector<providers::Message> messages);
  // Ends with the provider's answer, or early through CancelStream: then the pieces emitted so
  // far are the answer and the call succeeds. A stop of the application context fails it.
  Status SendMessageStream(std::string provider, std::string model,
                           std::vector<providers::Message> messages);
  // Asks every running SendMessageStream to stop reading. Streams started afterwards are not
  // affected. Never fails: the Status is only the bridge's way to resolve with no value.
  Status CancelStream();
  // ---- answers that are kept -----------------------------------------------------------------
  // Streams the answer of one turn as SendMessageStream does (the same "stream-chunk" events)
  // and stores it as the assistant message `answerId` of `projectId`, with its details: while
  // it streams its text is kept in a draft; a normal end stores it as SendMessageStream's
  // callers did ("[empty response]" for no text, status "complete"); a stop stores what came
  // ("stopped") and resolves; a failure after some text stores that text ("failed", with the
  // error) and rejects with the error unchanged. A turn stopped or failed before any text
  // stores nothing. An empty `projectId` stores nothing at all. Beside the text, the stream's
  // other facts (reasoning pieces, token usage, finish reason) leave as "stream-facts" events
  // and are kept in the answer's details.
  Status SendTurnStream(std::string projectId, std::string answerId, std::string provider,
                        std::string model, std::vector<providers::Message> messages);
  // Stops the turn whose answer is `answerId`: at once when it runs, or as soon as it begins
  // when it has not yet (then no request is sent). Never fails.
  Status CancelTurn(std::string answerId);
  // The details of the project's answers, as a list of objects keyed by message_id (null when
  // there are none).
  Result<codec::EncodedJson> GetMessageDetails(std::string projectId);

  Status ValidateProviderKey(std::string provider, std::string key);
  Result<std::vector<providers::Model>> ListProviderModels(std::string provider);

  // ---- providers the user added (beside the built-in four) ------------------------------------
  // Their identifiers are taken by every provider operation above as well.
  std::vector<settings::CustomProviderInfo> ListCustomProviders();
  // Adds (empty id) or changes one; stores a typed key in the Secret Service. Answers the stored
  // provider with its identifier.
  Result<settings::CustomProviderInfo> SaveCustomProvider(settings::CustomProviderEdit edit);
  // Removes one and its key.
  Status RemoveCustomProvider(std::string id);
  // Asks the server described by `edit` (saved or not) for its model list.
  Result<std::vector<providers::Model>> TestProviderConnection(settings::CustomProviderEdit edit);
  // Asks one provider for its models now and caches them as the periodic refresh does.
  Result<std::vector<providers::Model>> SyncProviderModels(std::string provider);
  // Why providers.json could not be read at start-up; empty when it could, and after the first
  // call, so the notice is shown once.
  std::string TakeCustomProvidersNotice();

  // ---- documents and small operations -------------------------------------------------------
  std::string ExportChat(std::vector<history::Message> messages);
  Status SaveProjectFiles(std::string name, std::optional<templates::ProjectFiles> files);
  std::string GetVersion();
  std::string Greet(std::string name);

  // The context handed to start-up (empty before it); the shell emits menu events through it.
  Context context();

 private:
  void waitStarted();
  // The project's instructions and pinned paths as they open its export; empty when unset.
  std::string exportHeader(const std::vector<history::Message>& messages);
  void startModelSync();
  void refreshProviderModels();
  // Builds the client of the provider table's row for `provider`, or nullptr outside the table.
  std::shared_ptr<providers::LLMProvider> makeClient(const std::string& provider,
                                                     const std::string& key) const;
  void loadCustomProviders();
  std::shared_ptr<const std::vector<settings::CustomProvider>> customProviders() const;
  std::optional<settings::CustomProvider> findCustomProvider(const std::string& id) const;
  // The client of an added provider with `key`, or else its stored key (none stored: no key).
  Result<std::shared_ptr<providers::LLMProvider>> customClient(
      const settings::CustomProvider& provider,
      std::optional<std::string> key = std::nullopt) const;
  void refreshCustomProviderModels();

  struct Turn;
  enum class TurnEnd { Complete, Stopped, Failed };
  // Stores the turn's answer as it ended, once; later calls do nothing.
  // Stores the turn's answer; a store that fails is reported as "history-write-failed" and
  // returned.
  Status settleTurn(Turn& turn, TurnEnd end, const std::string& error = {});
  // Ends the turn without storing anything.
  void discardTurn(Turn& turn);
  std::vector<std::shared_ptr<Turn>> runningTurns();
  // Stops every running turn and stores what it has, as stopped.
  void stopRunningTurns();
  // Stops the running turns of `projectId` and keeps nothing of them.
  void dropProjectTurns(const std::string& projectId);

  const EndpointTable endpoints_;

  // Set once by start-up, read afterwards (after waitStarted).
  Context ctx_;
  std::atomic<std::shared_ptr<const settings::Config>> cfg_;
  std::unique_ptr<history::Store> store_;
  std::optional<providers::Manager> providers_;

  std::mutex startedMutex_;
  std::condition_variable startedCv_;
  bool started_ = false;

  // The added providers in effect, replaced whole on every change; changes run one at a time.
  std::atomic<std::shared_ptr<const std::vector<settings::CustomProvider>>> custom_;
  std::mutex customChangeMutex_;
  std::mutex customNoticeMutex_;
  std::string customNotice_;

  std::jthread modelSync_;

  // The running streams' own stop sources, by a number of their own; CancelStream stops them.
  std::mutex streamsMutex_;
  std::map<std::uint64_t, std::stop_source> streams_;
  std::uint64_t nextStream_ = 0;

  // Turns of SendTurnStream by answer identifier, and the identifiers stopped before their
  // turn began.
  std::mutex turnsMutex_;
  std::map<std::string, std::shared_ptr<Turn>> turns_;
  std::set<std::string> cancelledTurns_;
};

std::shared_ptr<App> NewApp(EndpointTable endpoints = fixedEndpoints());

}  // namespace calyra
