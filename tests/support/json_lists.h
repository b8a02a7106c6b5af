#pragma once

// The lists the store and the application hand the page, read back into records for tests.

#include <vector>

#include "internal/codec/json.h"
#include "internal/codec/write.h"
#include "internal/errors/error.h"
#include "internal/history/records.h"

namespace calyra::testing {

// The records of a JSON list as the page receives it; null is the empty list.
template <class Record>
Result<std::vector<Record>> decodeList(const Result<codec::EncodedJson>& text) {
  if (!text) return fail(text.error());
  auto json = codec::parse(text->text);
  if (!json) return fail(json.error());
  std::vector<Record> rows;
  if (json->is_null()) return rows;
  if (auto decoded = codec::decode(*json, rows, "list"); !decoded) return fail(decoded.error());
  return rows;
}

inline Result<std::vector<history::Project>> projectRows(const Result<codec::EncodedJson>& text) {
  return decodeList<history::Project>(text);
}
inline Result<std::vector<history::Message>> messageRows(const Result<codec::EncodedJson>& text) {
  return decodeList<history::Message>(text);
}

}  // namespace calyra::testing
