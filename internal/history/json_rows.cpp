#include "internal/history/json_rows.h"

#include <algorithm>

namespace calyra::history {

namespace {

// Room left at the front's expense for the bridge's message head (`{"id":…,"result":`), which
// is then put before the value in the same buffer.
constexpr std::size_t kHeadRoom = 96;
// A guess of a row's text length before any row is read; corrected after the first rows.
constexpr std::size_t kGuessedColumnBytes = 48;

}  // namespace

Result<codec::EncodedJson> writeRows(Statement& stmt, const std::vector<std::string_view>& keys,
                                     std::size_t expected) {
  // `{"id":`, `,"name":`, ...: each column's key written once, as appendQuoted writes it.
  std::vector<std::string> heads(keys.size());
  std::size_t frame = 2;  // the row's closing brace and the comma after it
  for (std::size_t i = 0; i < keys.size(); ++i) {
    heads[i].push_back(i == 0 ? '{' : ',');
    codec::appendQuoted(heads[i], keys[i]);
    heads[i].push_back(':');
    frame += heads[i].size() + 2;  // and the value's quotes
  }

  codec::EncodedJson json;
  std::string& out = json.text;
  out.reserve(2 + expected * (frame + keys.size() * kGuessedColumnBytes) + kHeadRoom);
  out.push_back('[');
  std::vector<std::string_view> columns(keys.size());
  std::size_t rows = 0;
  for (;;) {
    auto more = stmt.step();
    if (!more) return fail(more.error());
    if (!*more) break;
    std::size_t size = frame;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (auto read = stmt.readView(static_cast<int>(i), columns[i]); !read)
        return fail(read.error());
      size += columns[i].size();
    }
    if (out.size() + size + kHeadRoom > out.capacity()) {
      // Make room for all the rows still to come at the average so far, or at least half as
      // much again, so that a long list is moved only a few times.
      const std::size_t average = rows == 0 ? size : out.size() / rows;
      const std::size_t left = expected > rows ? expected - rows : 1;
      const std::size_t projected = out.size() + left * (average + average / 16) + size;
      out.reserve(std::max(projected, out.capacity() + out.capacity() / 2) + kHeadRoom);
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
      out.append(heads[i]);
      codec::appendQuoted(out, columns[i]);
    }
    out.append("},");
    ++rows;
  }
  if (rows == 0) return codec::EncodedJson{"null"};
  out.back() = ']';
  return json;
}

}  // namespace calyra::history
