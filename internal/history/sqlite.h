#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/codec/write.h"
#include "internal/errors/error.h"
#include "internal/history/answers.h"
#include "internal/history/connection.h"
#include "internal/history/migrations.h"
#include "internal/history/records.h"
#include "internal/history/search.h"
#include "internal/history/search_indexer.h"
#include "internal/history/versions.h"

namespace calyra::history {

// The history database: one SQLite file behind one connection. Every operation takes the
// connection's mutex for its whole run (a list keeps it until its last row is read), so all
// database work is serialised; any thread may call any operation. After Close every operation
// fails with "sql: database is closed".
class Store {
 public:
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  Status CreateProject(const Project& p);
  Status UpdateProject(const Project& p);
  // Removes the project and every message of it in one transaction: on any failure nothing is
  // removed. An identifier that no project has succeeds and removes nothing, not even messages
  // stored under it.
  Status DeleteProject(const std::string& id);
  // Every project, newest first (among equal seconds the later-made row first), as the JSON text
  // of that list (null when empty), written from the database without records in between.
  Result<codec::EncodedJson> ListProjectsJson();
  // Fails with "sql: no rows in result set" when no project has the identifier.
  Result<Project> GetProject(const std::string& id);
  Status AddMessage(const Message& m);
  // The project's messages, oldest first (messages stored within the same second keep the order
  // they were added in), as the JSON text of that list (null when empty), as ListProjectsJson.
  Result<codec::EncodedJson> GetMessagesJson(const std::string& projectId);
  // Details of the project's answers, oldest message first; messages without any are absent.
  Result<std::vector<MessageDetails>> GetMessageDetails(const std::string& projectId);
  // Writes (or rewrites) the draft of a streaming answer.
  Status SaveDraft(const Draft& draft);
  // Stores an ended answer: its message and its details, and removes its draft, all in one
  // transaction, so that an answer is either a draft or a message, never both.
  Status FinishAnswer(const Message& answer, const MessageDetails& details);
  // Turns every draft into an assistant message with its last written text, status
  // "interrupted", in one transaction. Returns how many there were.
  Result<int> RecoverDrafts();
  // Finds messages, and project names, by the words of `text`; see searchIndex.
  Result<std::vector<SearchHit>> SearchMessages(const std::string& text, std::int64_t limit,
                                                const std::string& projectId = {});
  Status UpsertProviderModel(const std::string& provider, const std::string& modelId,
                             const std::string& displayName);
  Result<std::vector<ProviderModel>> ListCachedModels(const std::string& provider);
  Status Close();

  // ---- versions (versions.cpp) ----------------------------------------------------------------
  // A conversation is a tree: each message follows one other ("" for the first), and the
  // messages that follow the same one are its versions. GetMessages gives the shown path once a
  // project has versions; until then it gives every message in stored order, as always.
  //
  // Stores `m` as following `parentId`, and shows it when it is not the only version there. A
  // user message stored in a project with an empty name and no other user message names the
  // project after it (nameFromMessage), in the same transaction.
  Status AddMessageAfter(const Message& m, const std::string& parentId);
  // Stores `edited` as a new version of the message `messageId` of `edited.ProjectID` and shows
  // it. Nothing is removed.
  Status EditMessage(const std::string& messageId, const Message& edited);
  // The answer that will be stored under `answerId` follows `parentId`; it is shown when it is
  // not the only version there.
  Status PlaceAnswer(const std::string& projectId, const std::string& parentId,
                     const std::string& answerId);
  // The answer that will be stored under `newAnswerId` is a new version of `answerId`, shown.
  Status RegenerateAnswer(const std::string& projectId, const std::string& answerId,
                          const std::string& newAnswerId);
  // Shows `messageId` among its versions, and the path after it as chosen last time.
  Status ChooseVersion(const std::string& projectId, const std::string& messageId);
  // The versions of the shown messages that have more than one (empty when none has).
  Result<std::vector<VersionSet>> GetVersions(const std::string& projectId);

  // ---- per-project settings (project_settings.cpp) ---------------------------------------------
  // Empty instructions and no paths for a project that never set them.
  Result<ProjectSettings> GetProjectSettings(const std::string& projectId);
  // Refused above kMaxInstructionsBytes and for an unknown project.
  Status SetProjectInstructions(const std::string& projectId, const std::string& text);
  // Keeps the paths in order without blanks and repeats; refused for an unknown project.
  Status SetPinnedPaths(const std::string& projectId, const std::vector<std::string>& paths);

 private:
  // The shown path of a project with versions; nothing for a project without any. Runs under
  // the lock.
  Result<std::optional<std::vector<Message>>> shownPath(const std::string& projectId);
  friend Result<std::unique_ptr<Store>> OpenDB(const std::string& path,
                                               const std::vector<Migration>& steps);
  explicit Store(Connection db);
  // Ends the background indexer and takes its commit hook off the connection.
  void stopIndexing();

  std::mutex mutex_;
  Connection db_;  // empty once closed
  // Last: it ends before the connection it uses goes.
  std::unique_ptr<BackgroundIndexer> indexer_;
};

// Opens (creating if needed) the database at `path`, creating its directory (0700), and brings
// its schema to the newest version (see upgradeSchema; copies go to "backups" beside the
// file). Fails with "history: create dir: ...", "history: open db: ...", "history: backup:
// ...", the refusal of a file from a newer build, or, when the file cannot be used as a
// database or a step fails, SQLite's own error.
Result<std::unique_ptr<Store>> OpenDB(const std::string& path);
// The same with other schema steps than the built-in ones (tests).
Result<std::unique_ptr<Store>> OpenDB(const std::string& path, const std::vector<Migration>& steps);

}  // namespace calyra::history
