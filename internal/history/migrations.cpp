#include "internal/history/migrations.h"

#include "internal/history/search_index.h"
#include "internal/history/search_queue.h"

namespace calyra::history {

namespace {

// Facts about one answer, beside its message; and the text of an answer still streaming,
// which a restart turns into a message of its own. The nullable columns are filled by later
// steps of the stream's reading (finish reason, token counts, reasoning).
constexpr const char* kDetailsAndDrafts = R"sql(
CREATE TABLE message_details (
  message_id TEXT PRIMARY KEY,
  status TEXT NOT NULL CHECK (status IN ('complete', 'stopped', 'failed', 'interrupted')),
  provider TEXT NOT NULL DEFAULT '',
  model TEXT NOT NULL DEFAULT '',
  first_piece_ms INTEGER,
  duration_ms INTEGER,
  error TEXT,
  finish_reason TEXT,
  input_tokens INTEGER,
  output_tokens INTEGER,
  cached_tokens INTEGER,
  reasoning TEXT
);
CREATE TABLE drafts (
  message_id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL,
  provider TEXT NOT NULL DEFAULT '',
  model TEXT NOT NULL DEFAULT '',
  content TEXT NOT NULL DEFAULT '',
  first_piece_ms INTEGER,
  duration_ms INTEGER,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_drafts_project ON drafts(project_id);
)sql";

// The reasoning of an answer still streaming, so that a restart keeps it with the text.
constexpr const char* kDraftReasoning = R"sql(
ALTER TABLE drafts ADD COLUMN reasoning TEXT;
)sql";

// Versions of messages: the message each one follows (also for an answer placed before it is
// stored), and the version shown after a message. And the settings a project sends with every
// turn. A message without a parent row follows the one stored before it.
constexpr const char* kVersionsAndProjectSettings = R"sql(
CREATE TABLE message_parents (
  message_id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL,
  parent_id TEXT NOT NULL DEFAULT ''
);
CREATE INDEX idx_message_parents_project ON message_parents(project_id);
CREATE TABLE version_choices (
  project_id TEXT NOT NULL,
  parent_id TEXT NOT NULL,
  message_id TEXT NOT NULL,
  PRIMARY KEY (project_id, parent_id)
);
CREATE TABLE project_settings (
  project_id TEXT PRIMARY KEY,
  instructions TEXT NOT NULL DEFAULT '',
  pinned_paths TEXT NOT NULL DEFAULT '[]'
);
)sql";

}  // namespace

Migration sqlMigration(int version, const char* sql) {
  return {version, [sql](Connection& db) { return db.exec(sql); }};
}

const std::vector<Migration>& builtInMigrations() {
  static const std::vector<Migration> steps = {
      sqlMigration(2, kDetailsAndDrafts),
      sqlMigration(3, kDraftReasoning),
      searchIndexMigration(4),
      sqlMigration(5, kVersionsAndProjectSettings),
      searchQueueMigration(6),
  };
  return steps;
}

int newestVersion(const std::vector<Migration>& steps) {
  return steps.empty() ? 1 : steps.back().version;
}

}  // namespace calyra::history
