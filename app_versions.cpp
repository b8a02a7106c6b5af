// Versions of messages and per-project settings of App: thin calls into the history store.
#include "app.h"

namespace calyra {

namespace {

// Gives the calls below one shared error, with the same wording that the search and message-detail
// calls use.
Error storeNotOpen() {
  return Error("history: store is not open");
}

}  // namespace

// The wait comes before the null check, so that store_ is judged as start-up left it and not while
// it may still be changing. The calls below keep the same order.
Status App::AddMessageAfter(history::Message m, std::string parentId) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->AddMessageAfter(m, parentId);
}

Status App::EditMessage(std::string messageId, history::Message edited) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->EditMessage(messageId, edited);
}

Status App::PlaceAnswer(std::string projectId, std::string parentId, std::string answerId) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->PlaceAnswer(projectId, parentId, answerId);
}

Status App::RegenerateAnswer(std::string projectId, std::string answerId, std::string newAnswerId) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->RegenerateAnswer(projectId, answerId, newAnswerId);
}

Status App::ChooseVersion(std::string projectId, std::string messageId) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->ChooseVersion(projectId, messageId);
}

Result<std::vector<history::VersionSet>> App::GetVersions(std::string projectId) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->GetVersions(projectId);
}

Result<history::ProjectSettings> App::GetProjectSettings(std::string projectId) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->GetProjectSettings(projectId);
}

Status App::SetProjectInstructions(std::string projectId, std::string text) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->SetProjectInstructions(projectId, text);
}

Status App::SetPinnedPaths(std::string projectId, std::vector<std::string> paths) {
  waitStarted();
  if (!store_) return fail(storeNotOpen());
  return store_->SetPinnedPaths(projectId, paths);
}

// Builds the text put ahead of an export from the project's settings. The project is read from the
// first message alone, so the list is taken to belong to one project. The result is a plain
// string: a store that is not open or a failed read gives an empty header, which the caller cannot
// tell from a project without settings.
std::string App::exportHeader(const std::vector<history::Message>& messages) {
  // Messages of no project have no settings; nor is start-up waited for then.
  if (messages.empty() || messages.front().ProjectID.empty()) return {};
  waitStarted();
  if (!store_) return {};
  auto settings = store_->GetProjectSettings(messages.front().ProjectID);
  if (!settings) return {};
  std::string out;
  if (!settings->Instructions.empty()) {
    // The blank line before the dashes matters: in Markdown, dashes directly beneath a paragraph
    // turn it into a heading.
    out.append("### instructions\n\n").append(settings->Instructions).append("\n\n---\n\n");
  }
  if (!settings->PinnedPaths.empty()) {
    out.append("### pinned paths\n\n");
    for (const std::string& path : settings->PinnedPaths)
      out.append("- ").append(path).append("\n");
    // Each path ends in one newline, so this leading newline makes the blank line. Paths a and b
    // give "- a", "- b", an empty line, then the rule.
    out.append("\n---\n\n");
  }
  return out;
}

}  // namespace calyra
