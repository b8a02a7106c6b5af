#pragma once

#include <cstdint>

#include "internal/errors/error.h"
#include "internal/history/connection.h"
#include "internal/history/migrations.h"

namespace calyra::history {

// Messages reach the full-text index through a queue: the triggers on conversations record the
// row of each new or changed message in search_queue, inside the writer's own transaction, and
// the index proper takes the queued rows in batches later (indexQueued). Writing a message thus
// costs one small row instead of tokenising its text and merging index segments while the
// writer waits. A deleted or changed message leaves the index at once when it was in it, and the
// queue when it was still queued, so index and queue together always hold every message exactly
// once. A search takes the queue in first, so it never misses a message.
Migration searchQueueMigration(int version);

// Indexes up to `maxRows` queued messages, oldest first, in one transaction, and removes them
// from the queue. Returns how many remain queued. Runs on the connection owner's thread.
Result<std::int64_t> indexQueued(Connection& db, std::int64_t maxRows);

// Queued messages indexed in one transaction by the background indexer, so that a backlog never
// keeps the store's lock for long.
inline constexpr std::int64_t kQueueBatchRows = 16;

}  // namespace calyra::history
