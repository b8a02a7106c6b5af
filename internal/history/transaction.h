#pragma once

#include "internal/errors/error.h"
#include "internal/history/connection.h"

namespace calyra::history {

// A write transaction on one connection, rolled back when it goes unless committed. It begins
// IMMEDIATE: the write lock is taken up front, since a deferred transaction that upgrades later
// can fail at once with SQLITE_BUSY_SNAPSHOT. Used by the connection's owner, on its thread.
class [[nodiscard]] Transaction {
 public:
  static Result<Transaction> begin(Connection& db);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // Ends the transaction for good. A failed commit leaves it to roll back when it goes.
  Status commit();

 private:
  explicit Transaction(Connection& db) : db_(&db) {}
  Connection* db_;  // null once committed or moved from
};

// Runs `work` (returning a Status) in one transaction: committed when it succeeds, rolled back
// otherwise; the first failure is the one reported (a failed rollback cannot add to it).
template <class Work>
Status inTransaction(Connection& db, Work&& work) {
  auto transaction = Transaction::begin(db);
  if (!transaction) return fail(transaction.error());
  if (Status status = work(); !status) return status;
  return transaction->commit();
}

}  // namespace calyra::history
