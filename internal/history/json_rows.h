#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/codec/write.h"
#include "internal/errors/error.h"
#include "internal/history/connection.h"

namespace calyra::history {

// Steps `stmt` to its end and writes its rows as a JSON array of objects, one key per column in
// `keys` order: the bytes codec::writeJson gives for the same rows read into records. No rows
// give null. Each column is read as a view of SQLite's buffer and escaped straight into the
// text; a NULL column fails the read as it fails a record's read. `expected` rows (0 when
// unknown) size the first buffer. Runs on the caller's thread, under the statement's owner's
// lock.
Result<codec::EncodedJson> writeRows(Statement& stmt, const std::vector<std::string_view>& keys,
                                     std::size_t expected);

// Every column of a record, by the keys its JSON form uses, in field order.
template <class Record>
std::vector<std::string_view> columnKeys() {
  std::vector<std::string_view> keys;
  std::apply([&](const auto&... f) { (keys.emplace_back(f.key), ...); },
             jsonFields(static_cast<const Record*>(nullptr)));
  return keys;
}

}  // namespace calyra::history
