#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/errors/error.h"
#include "internal/history/connection.h"

namespace calyra::history {

// One place a search found: a message, or, with an empty MessageID and Role, a project whose
// name matched (its CreatedAt is then the project's updated_at). Snippet is plain text cut
// from the matched text (runs of white space made one space, "…" where it was cut); Ranges are
// the matched words in it as [start, end) offsets counted in UTF-16 code units, the unit of a
// JavaScript string, so the page can slice the snippet with them as they are.
struct SearchHit {
  std::string ProjectID;
  std::string ProjectName;
  std::string MessageID;
  std::string Role;
  std::string CreatedAt;
  std::string Snippet;
  std::vector<std::pair<std::int64_t, std::int64_t>> Ranges;

  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

// The FTS5 query that finds `text` literally: every white-space separated word becomes a quoted
// string (inner quotes doubled), so no character of the user's text is query syntax; the last
// word matches as a prefix. Empty when `text` has no word.
std::string literalMatchQuery(std::string_view text);

// `content` cut down to the part around its first range, as SearchHit describes; `byteRanges`
// are [start, end) byte offsets into `content`, sorted or not.
struct Snippet {
  std::string text;
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
};
Snippet makeSnippet(std::string_view content,
                    std::vector<std::pair<std::size_t, std::size_t>> byteRanges);

// Adds the SQL function search_ranges(<fts table>) to the connection: the byte ranges of the
// current row's matched words near its first match, as text "start end start end ...".
Status registerSearchFunctions(Connection& db);

// Searches the index for `text`: projects whose names match first (five at most), then
// messages, best match first (when more than 300 messages match, the 300 newest of them), at
// most `limit` in all (a limit below 1 means the default 50; above 500, 500). With a `projectId`
// only that project's messages are searched, and no project names. A text without words finds
// nothing.
Result<std::vector<SearchHit>> searchIndex(const Connection& db, std::string_view text,
                                           std::int64_t limit, const std::string& projectId = {});

}  // namespace calyra::history
