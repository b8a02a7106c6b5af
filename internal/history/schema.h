#pragma once

namespace calyra::history {

// Applied on every open, as one script: the connection's journal mode, then the three tables
// and two indexes, each created only when missing. Nothing existing is altered.
inline constexpr const char* kMigrateSql = R"sql(
PRAGMA journal_mode = WAL;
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

}  // namespace calyra::history
