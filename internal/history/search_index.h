#pragma once

#include <cstdint>
#include <functional>

#include "internal/history/migrations.h"

namespace calyra::history {

// The full-text index of message texts and project names: two external-content FTS5 tables
// (message_search over conversations.content, project_search over projects.name) that hold
// only the index, never a second copy of the text, and triggers on both source tables, so every
// insert, update and delete keeps the index in step inside the writer's own transaction. (Later
// steps let new messages wait above a mark and be indexed later: see search_queue.h.)
// Letters are folded to lower case without diacritics; prefixes of two and three characters
// have indexes of their own.
Migration searchIndexMigration(int version);

// How far filling the index of an existing file has come: rows indexed, and rows in all.
using IndexProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// While one lives, a search index migration run on this thread reports its progress to
// `progress` after every batch of rows (and once at the end). Scopes do not nest.
class IndexProgressScope {
 public:
  explicit IndexProgressScope(IndexProgress progress);
  ~IndexProgressScope();
  IndexProgressScope(const IndexProgressScope&) = delete;
  IndexProgressScope& operator=(const IndexProgressScope&) = delete;

 private:
  IndexProgress progress_;
};

// Rows indexed between two progress reports.
inline constexpr std::int64_t kIndexBatchRows = 2000;

}  // namespace calyra::history
