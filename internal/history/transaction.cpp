/*
 * Begins and ends a write transaction, where a non-null db_ marks one that the destructor must
 * still roll back.
 */
#include "internal/history/transaction.h"

#include <utility>

namespace calyra::history {

Result<Transaction> Transaction::begin(Connection& db) {
  if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) return fail(begun.error());
  return Transaction(db);
}

// Emptying the source leaves just one object with that duty.
Transaction::Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Transaction::~Transaction() {
  if (db_) (void)db_->exec("ROLLBACK");
}

Status Transaction::commit() {
  if (auto committed = db_->exec("COMMIT"); !committed) return committed;
  db_ = nullptr;
  return {};
}

}  // namespace calyra::history
