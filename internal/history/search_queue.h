#pragma once

#include <cstdint>

#include "internal/errors/error.h"
#include "internal/history/connection.h"
#include "internal/history/migrations.h"

namespace calyra::history {

// Messages reach the full-text index after they are written, not while. search_state holds a
// mark: every message whose row is at or below it is in the index, and the ones above it, the
// newest, wait for indexQueued to take them in batches. Writing a message thus costs its own
// row alone, instead of tokenising its text and merging index segments while the writer waits.
// The triggers on conversations keep index and mark in step inside the writer's own
// transaction: a message at or below the mark that is deleted or changed leaves the index at
// once (its new text joining it), and a delete lowers the mark to the last row that remains, so
// that a row id given again always lands above it. A search takes in everything above the mark
// first, so it never misses a message.
Migration searchQueueMigration(int version);

// Indexes up to `maxRows` messages above the mark, oldest first, in one transaction, and moves
// the mark past them. Returns how many remain above it. Runs on the connection owner's thread.
Result<std::int64_t> indexQueued(Connection& db, std::int64_t maxRows);

// Messages indexed in one transaction by the background indexer, so that a backlog never
// keeps the store's lock for long.
inline constexpr std::int64_t kQueueBatchRows = 16;

}  // namespace calyra::history
