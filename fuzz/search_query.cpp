// The search's reading of a user's query: whatever the text, it is searched literally, so the
// index never sees query syntax and never fails; and every hit's ranges lie inside its snippet
// (UTF-16 offsets, start before end, never past its end). The input is cut at its first NUL: the
// query, then the text of the one message searched.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/check.h"
#include "internal/history/connection.h"
#include "internal/history/migrations.h"
#include "internal/history/search.h"
#include "internal/history/search_queue.h"

namespace {

using namespace calyra::history;

Connection& database() {
  static Connection db = [] {
    auto opened = Connection::open(":memory:");
    FUZZ_CHECK(opened.has_value());
    FUZZ_CHECK(upgradeSchema(*opened, "/nonexistent", builtInMigrations()).has_value());
    FUZZ_CHECK(registerSearchFunctions(*opened).has_value());
    FUZZ_CHECK(execute(*opened,
                       "INSERT INTO projects (id, name, tagline, path, provider, model) "
                       "VALUES ('p', 'fuzz', '', '', '', '')")
                   .has_value());
    return std::move(*opened);
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\0');
  const std::string_view query = input.substr(0, cut);
  const std::string content(cut == std::string_view::npos ? std::string_view()
                                                          : input.substr(cut + 1));

  Connection& db = database();
  FUZZ_CHECK(execute(db,
                     "INSERT INTO conversations (id, project_id, phase, role, content) "
                     "VALUES ('m', 'p', '', 'user', ?)",
                     content)
                 .has_value());
  // New messages wait above the index's mark until taken in, as the store does before a search.
  auto left = indexQueued(db, 1);
  FUZZ_CHECK(left.has_value() && *left == 0);
  auto hits = searchIndex(db, query, 10);
  FUZZ_CHECK(hits.has_value());
  for (const SearchHit& hit : *hits) {
    // A UTF-16 offset is never past the snippet's byte length.
    const auto length = static_cast<std::int64_t>(hit.Snippet.size());
    for (const auto& [start, end] : hit.Ranges)
      FUZZ_CHECK(0 <= start && start < end && end <= length);
  }
  auto scoped = searchIndex(db, query, 10, "p");
  FUZZ_CHECK(scoped.has_value());
  FUZZ_CHECK(execute(db, "DELETE FROM conversations WHERE id = 'm'").has_value());
  // The delete took the message out of the index with the text it was indexed with.
  FUZZ_CHECK(
      db.exec("INSERT INTO message_search (message_search, rank) VALUES ('integrity-check', 1)")
          .has_value());
  return 0;
}
