// Per-project settings: standing instructions and pinned paths, in their own table beside the
// project's row.

#include <algorithm>
#include <string_view>

#include "internal/codec/json.h"
#include "internal/history/sqlite.h"

namespace calyra::history {

namespace {

// Both setters call this with mutex_ held, so the lookup and the write that follows happen under
// one lock. The table project_settings declares no foreign key, so without this check a setter
// would store a row for a project that does not exist.
Status requireProject(const Connection& db, const std::string& projectId) {
  auto stmt = Statement::prepare(db, "SELECT 1 FROM projects WHERE id = ?");
  if (!stmt) return fail(stmt.error());
  if (auto bound = stmt->bind(projectId); !bound) return bound;
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return fail("history: no project " + projectId);
  return {};
}

// An empty text counts as blank too, since all_of is true when there is nothing to test.
bool isBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Stored as a JSON array of texts; anything else another program left reads as no paths.
std::vector<std::string> parsePaths(const std::string& text) {
  std::vector<std::string> paths;
  auto json = codec::parse(text);
  if (!json || !json->is_array()) return paths;
  // Items that are not texts are skipped one by one and the rest kept: ["a", 3, "b"] gives a and
  // b.
  for (const auto& item : *json)
    if (item.is_string()) paths.push_back(item.get<std::string>());
  return paths;
}

}  // namespace

Result<ProjectSettings> Store::GetProjectSettings(const std::string& projectId) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  ProjectSettings settings;
  settings.ProjectID = projectId;
  auto stmt = Statement::prepare(
      db_, "SELECT instructions, pinned_paths FROM project_settings WHERE project_id = ?");
  if (!stmt) return fail(stmt.error());
  if (auto bound = stmt->bind(projectId); !bound) return fail(bound.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  // No row yet is no error, and neither is an unknown project here: the settings go back with only
  // ProjectID filled in.
  if (!*row) return settings;
  auto instructions = stmt->optionalText(0);
  auto paths = stmt->optionalText(1);
  if (!instructions) return fail(instructions.error());
  if (!paths) return fail(paths.error());
  settings.Instructions = instructions->value_or("");
  settings.PinnedPaths = parsePaths(paths->value_or(""));
  return settings;
}

Status Store::SetProjectInstructions(const std::string& projectId, const std::string& text) {
  // The limit counts bytes, not characters, and a text of exactly the limit passes. Being checked
  // first, a text that is too long is refused without taking the lock.
  if (text.size() > kMaxInstructionsBytes)
    return fail("instructions are too long: " + std::to_string(text.size()) + " bytes, at most " +
                std::to_string(kMaxInstructionsBytes));
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  if (auto known = requireProject(db_, projectId); !known) return known;
  // Only instructions is named, so a first write leaves pinned_paths at its column default and a
  // later one leaves the stored paths alone.
  return execute(db_,
                 "INSERT INTO project_settings (project_id, instructions) VALUES (?, ?) "
                 "ON CONFLICT (project_id) DO UPDATE SET instructions = excluded.instructions",
                 projectId, text);
}

// Replaces the whole list, keeping the order of first appearance: "a", " ", "b", "a" is stored as
// ["a","b"].
Status Store::SetPinnedPaths(const std::string& projectId, const std::vector<std::string>& paths) {
  codec::Json kept = codec::Json::array();
  for (const std::string& path : paths) {
    // Paths are compared as exact text and stored untrimmed, so "src" and "src/" both stay.
    if (isBlank(path) || std::find(kept.begin(), kept.end(), path) != kept.end()) continue;
    kept.push_back(path);
  }
  const std::string text = codec::dump(kept);
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  if (auto known = requireProject(db_, projectId); !known) return known;
  return execute(db_,
                 "INSERT INTO project_settings (project_id, pinned_paths) VALUES (?, ?) "
                 "ON CONFLICT (project_id) DO UPDATE SET pinned_paths = excluded.pinned_paths",
                 projectId, text);
}

}  // namespace calyra::history
