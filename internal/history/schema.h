#pragma once

namespace calyra::history {

// The first schema: three tables and two indexes, each created only when missing, so that a
// file made before schemas carried a version is taken as it stands. Never changed: later
// schemas are reached by the numbered steps in migrations.h.
inline constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  tagline TEXT DEFAULT '',
  path TEXT NOT NULL DEFAULT '',
  provider TEXT NOT NULL DEFAULT '',
  model TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS conversations (
  id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL REFERENCES projects(id),
  phase TEXT DEFAULT '',
  role TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS provider_models (
  provider TEXT NOT NULL,
  model_id TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '',
  cached_at TEXT NOT NULL DEFAULT (datetime('now')),
  PRIMARY KEY (provider, model_id)
);
CREATE INDEX IF NOT EXISTS idx_conversations_project ON conversations(project_id, created_at);
CREATE INDEX IF NOT EXISTS idx_projects_updated ON projects(updated_at DESC);
)sql";

// Set on every open, outside any transaction.
inline constexpr const char* kJournalSql = "PRAGMA journal_mode = WAL";

}  // namespace calyra::history
