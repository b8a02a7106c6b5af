#include "internal/history/search.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>

#include "internal/handles/unique_handle.h"

namespace calyra::history {

namespace {

constexpr std::int64_t kDefaultLimit = 50;
constexpr std::int64_t kMaxLimit = 500;
// Project names that match come first, but no more of them than this: the messages are what is
// searched for most.
constexpr std::int64_t kMaxProjectHits = 5;
// Matches ranked against each other, newest first; see searchIndex.
constexpr std::int64_t kRankedMatches = 300;
// The snippet: about this many bytes of context before the first match, and in all.
constexpr std::size_t kBefore = 60;
constexpr std::size_t kLength = 220;
// Words past the first match whose ranges are looked for: more than a snippet can hold.
constexpr int kTokensAfterFirst = 80;

// The length of the well-formed UTF-8 sequence at `i`, or 0 when the byte there starts none.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, cp = b & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// ---- search_ranges(<fts table>) ---------------------------------------------------------------

struct TokenWindow {
  int first = 0;  // index of the first token kept
  int last = 0;   // index of the last token kept
  int index = 0;
  std::vector<std::pair<int, int>> spans;  // byte spans of the tokens first..last
};

int collectToken(void* context, int flags, const char*, int, int start, int end) {
  auto& window = *static_cast<TokenWindow*>(context);
  if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
  const int index = window.index++;
  if (index >= window.first) window.spans.emplace_back(start, end);
  // Past the window: nothing further is needed, so the rest of a long text is not read.
  return index >= window.last ? SQLITE_DONE : SQLITE_OK;
}

void searchRanges(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int,
                  sqlite3_value**) {
  int count = 0;
  if (api->xInstCount(fts, &count) != SQLITE_OK || count == 0) {
    sqlite3_result_text(result, "", 0, SQLITE_STATIC);
    return;
  }
  // Matches by their first and last token, in the (only) column.
  std::vector<std::pair<int, int>> matches;
  matches.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    int phrase = 0, column = 0, offset = 0;
    if (api->xInst(fts, i, &phrase, &column, &offset) != SQLITE_OK) continue;
    const int size = std::max(1, api->xPhraseSize(fts, phrase));
    matches.emplace_back(offset, offset + size - 1);
  }
  if (matches.empty()) {
    sqlite3_result_text(result, "", 0, SQLITE_STATIC);
    return;
  }
  std::sort(matches.begin(), matches.end());
  TokenWindow window;
  window.first = matches.front().first;
  window.last = window.first + kTokensAfterFirst;
  const char* text = nullptr;
  int length = 0;
  if (api->xColumnText(fts, 0, &text, &length) != SQLITE_OK || !text) {
    sqlite3_result_text(result, "", 0, SQLITE_STATIC);
    return;
  }
  const int tokenized = api->xTokenize(fts, text, length, &window, collectToken);
  if (tokenized != SQLITE_OK && tokenized != SQLITE_DONE) {
    sqlite3_result_error_code(result, tokenized);
    return;
  }
  std::string out;
  for (const auto& [firstToken, lastToken] : matches) {
    const int from = firstToken - window.first;
    const int to = lastToken - window.first;
    if (to >= static_cast<int>(window.spans.size())) break;
    for (int value : {window.spans[from].first, window.spans[to].second}) {
      if (!out.empty()) out.push_back(' ');
      out.append(std::to_string(value));
    }
  }
  sqlite3_result_text(result, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

fts5_api* ftsApi(sqlite3* db) {
  fts5_api* api = nullptr;
  UniqueHandle<sqlite3_stmt*, sqlite3_finalize> stmt;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, stmt.out(), nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(stmt.get(), 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt.get());
  }
  return api;
}

std::vector<std::pair<std::size_t, std::size_t>> parseRanges(std::string_view text) {
  std::vector<std::size_t> numbers;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    std::size_t value = 0;
    auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc()) break;
    numbers.push_back(value);
    p = next;
    while (p < end && *p == ' ') ++p;
  }
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
    ranges.emplace_back(numbers[i], numbers[i + 1]);
  return ranges;
}

// The snippet's text so far and its length in UTF-16 code units.
struct Transcriber {
  std::string out;
  std::int64_t units = 0;
  bool lastSpace = false;

  void append(std::string_view text) {
    out.append(text);
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!isContinuation(text[i])) units += (static_cast<unsigned char>(text[i]) >= 0xF0) ? 2 : 1;
  }
};

}  // namespace

std::string literalMatchQuery(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  const auto endWord = [&] {
    if (!word.empty()) words.push_back(std::exchange(word, {}));
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequenceLength(text, i);
    // Bytes that are no text, and NUL, separate words like white space.
    if (n == 0 || text[i] == '\0' || isSpace(text[i])) {
      endWord();
      i += n == 0 ? 1 : n;
      continue;
    }
    word.append(text.substr(i, n));
    i += n;
  }
  endWord();
  std::string query;
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (w) query.push_back(' ');
    query.push_back('"');
    for (char c : words[w]) {
      if (c == '"') query.push_back('"');
      query.push_back(c);
    }
    query.push_back('"');
  }
  if (!query.empty()) query.push_back('*');
  return query;
}

Snippet makeSnippet(std::string_view content,
                    std::vector<std::pair<std::size_t, std::size_t>> byteRanges) {
  std::erase_if(byteRanges,
                [&](const auto& r) { return r.first >= r.second || r.second > content.size(); });
  std::sort(byteRanges.begin(), byteRanges.end());
  const std::size_t anchor = byteRanges.empty() ? 0 : byteRanges.front().first;

  std::size_t start = anchor > kBefore ? anchor - kBefore : 0;
  // Begin at a word where one begins close by.
  if (start > 0) {
    for (std::size_t i = start; i < anchor && i < start + kBefore / 2; ++i) {
      if (isSpace(content[i])) {
        start = i + 1;
        break;
      }
    }
  }
  while (start > 0 && isContinuation(content[start])) --start;
  std::size_t end = std::min(content.size(), start + kLength);
  if (end < content.size()) {
    for (std::size_t i = end; i > anchor && i + kBefore / 2 > end; --i) {
      if (isSpace(content[i - 1])) {
        end = i - 1;
        break;
      }
    }
  }
  // A match that begins inside is kept whole.
  for (const auto& [from, to] : byteRanges)
    if (from < end && to > end) end = to;
  while (end < content.size() && isContinuation(content[end])) ++end;

  // Byte offsets where a range begins or ends, to be turned into UTF-16 offsets.
  std::vector<std::pair<std::size_t, std::size_t>> kept;
  for (const auto& range : byteRanges) {
    if (range.first < start || range.second > end) continue;
    if (!kept.empty() && range.first <= kept.back().second)
      kept.back().second = std::max(kept.back().second, range.second);
    else
      kept.push_back(range);
  }

  Snippet snippet;
  Transcriber t;
  if (start > 0) t.append("…");
  std::size_t next = 0;  // the next boundary of `kept` to place
  const auto boundary = [&](std::size_t k) {
    return k % 2 == 0 ? kept[k / 2].first : kept[k / 2].second;
  };
  std::int64_t openedAt = 0;
  const auto placeBoundaries = [&](std::size_t at) {
    while (next < kept.size() * 2 && boundary(next) <= at) {
      if (next % 2 == 0)
        openedAt = t.units;
      else
        snippet.ranges.emplace_back(openedAt, t.units);
      ++next;
    }
  };
  for (std::size_t i = start; i < end;) {
    placeBoundaries(i);
    const std::size_t n = sequenceLength(content, i);
    if (n == 0) {
      t.append("\xEF\xBF\xBD");
      t.lastSpace = false;
      ++i;
    } else if (isSpace(content[i])) {
      if (!t.lastSpace) t.append(" ");
      t.lastSpace = true;
      ++i;
    } else {
      t.append(content.substr(i, n));
      t.lastSpace = false;
      i += n;
    }
  }
  placeBoundaries(end);
  if (end < content.size()) t.append("…");
  snippet.text = std::move(t.out);
  return snippet;
}

Status registerSearchFunctions(Connection& db) {
  fts5_api* api = ftsApi(db.get());
  if (!api) return fail("history: search: this SQLite has no FTS5");
  if (api->xCreateFunction(api, "search_ranges", nullptr, searchRanges, nullptr) != SQLITE_OK)
    return fail(db.lastError());
  return {};
}

Result<std::vector<SearchHit>> searchIndex(const Connection& db, std::string_view text,
                                           std::int64_t limit, const std::string& projectId) {
  std::vector<SearchHit> hits;
  const std::string query = literalMatchQuery(text);
  if (query.empty()) return hits;
  if (limit < 1) limit = kDefaultLimit;
  limit = std::min(limit, kMaxLimit);

  if (projectId.empty()) {
    auto projects = Statement::prepare(
        db,
        "SELECT p.id, p.name, p.updated_at, search_ranges(project_search) FROM project_search "
        "JOIN projects p ON p.rowid = project_search.rowid "
        "WHERE project_search MATCH ? ORDER BY project_search.rank LIMIT ?");
    if (!projects) return fail(projects.error());
    if (auto bound = projects->bind(query, std::min(limit, kMaxProjectHits)); !bound)
      return fail(bound.error());
    for (;;) {
      auto row = projects->step();
      if (!row) return fail(row.error());
      if (!*row) break;
      SearchHit& hit = hits.emplace_back();
      std::string_view ranges;
      if (auto read = projects->readText(0, hit.ProjectID); !read) return fail(read.error());
      if (auto read = projects->readText(1, hit.ProjectName); !read) return fail(read.error());
      if (auto read = projects->readText(2, hit.CreatedAt); !read) return fail(read.error());
      if (auto read = projects->readView(3, ranges); !read) return fail(read.error());
      Snippet snippet = makeSnippet(hit.ProjectName, parseRanges(ranges));
      hit.Snippet = std::move(snippet.text);
      hit.Ranges = std::move(snippet.ranges);
    }
  }

  const std::int64_t left = limit - static_cast<std::int64_t>(hits.size());
  if (left <= 0) return hits;
  // Ranking every match of a word found in most messages costs a sort of all of them: only the
  // newest kRankedMatches matches are ranked, which keeps a query within milliseconds. Their
  // matched words are found while the index is on them (search_ranges needs its cursor).
  auto messages = Statement::prepare(
      db,
      "SELECT c.project_id, p.name, c.id, c.role, c.created_at, c.content, words FROM "
      "(SELECT rowid AS hit, rank AS score, search_ranges(message_search) AS words "
      " FROM message_search WHERE message_search MATCH ?1 AND (?3 = '' OR rowid IN "
      "   (SELECT rowid FROM conversations WHERE project_id = ?3)) "
      " ORDER BY rowid DESC LIMIT ?4) "
      "JOIN conversations c ON c.rowid = hit JOIN projects p ON p.id = c.project_id "
      "ORDER BY score, hit DESC LIMIT ?2");
  if (!messages) return fail(messages.error());
  if (auto bound = messages->bind(query, left, projectId, kRankedMatches); !bound)
    return fail(bound.error());
  for (;;) {
    auto row = messages->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    SearchHit& hit = hits.emplace_back();
    std::string_view content, words;
    Status read = messages->readText(0, hit.ProjectID);
    if (read) read = messages->readText(1, hit.ProjectName);
    if (read) read = messages->readText(2, hit.MessageID);
    if (read) read = messages->readText(3, hit.Role);
    if (read) read = messages->readText(4, hit.CreatedAt);
    if (read) read = messages->readView(6, words);
    // Read last: a view stays valid only until another column is read.
    std::string wordText(words);
    if (read) read = messages->readView(5, content);
    if (!read) return fail(read.error());
    Snippet snippet = makeSnippet(content, parseRanges(wordText));
    hit.Snippet = std::move(snippet.text);
    hit.Ranges = std::move(snippet.ranges);
  }
  return hits;
}

}  // namespace calyra::history
