// Fills a history database for the benchmarks: `projects` projects, the last one made holding
// `messages` alternating user and assistant messages (Markdown with a code block; assistant
// message n ends with "Answer n ends here."). The store makes the schema; the rows go in with
// one transaction, as the store's own statements would write them.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "internal/history/sqlite.h"

namespace calyra::bench {

inline std::string seedContent(int n) {
  if (n % 2 == 0)
    return "Question " + std::to_string(n) + ": how should module " + std::to_string(n) +
           " handle its configuration?";
  return "Module " + std::to_string(n) +
         " reads `config.toml` once and **validates** it:\n\n- check the keys\n- fall back to "
         "defaults\n\n```python\ndef load_" +
         std::to_string(n) +
         "(path):\n    with open(path) as f:\n        data = toml.load(f)\n    return "
         "Config(**data)\n```\n\nAnswer " +
         std::to_string(n) + " ends here.";
}

// The id of the project holding the messages, or "" on failure.
inline std::string seedHistory(const std::filesystem::path& db, int projects, int messages) {
  if (auto store = history::OpenDB(db.string()); !store) return "";
  sqlite3* raw = nullptr;
  if (sqlite3_open(db.c_str(), &raw) != SQLITE_OK) {
    sqlite3_close(raw);
    return "";
  }
  auto run = [raw](const char* sql, auto bind) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) != SQLITE_OK) return false;
    bind(stmt);
    const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return ok;
  };
  auto text = [](sqlite3_stmt* stmt, int i, const std::string& value) {
    sqlite3_bind_text(stmt, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  };
  bool ok = sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  std::string big;
  for (int p = 0; ok && p < projects; ++p) {
    const std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + p);
    const std::string name = "Project " + std::to_string(p);
    ok =
        run("INSERT INTO projects (id, name, tagline, path, provider, model) "
            "VALUES (?, ?, 'a tagline', '', 'opencode-go', 'gpt-4o')",
            [&](sqlite3_stmt* s) {
              text(s, 1, id);
              text(s, 2, name);
            });
    big = id;
  }
  for (int n = 0; ok && n < messages; ++n) {
    const std::string id = "10000000-0000-4000-8000-" + std::to_string(100000000000 + n);
    ok =
        run("INSERT INTO conversations (id, project_id, phase, role, content) "
            "VALUES (?, ?, '', ?, ?)",
            [&](sqlite3_stmt* s) {
              text(s, 1, id);
              text(s, 2, big);
              text(s, 3, n % 2 == 0 ? "user" : "assistant");
              text(s, 4, seedContent(n));
            });
  }
  // Taken into the search index at once, as a history grown over time would be: none of the
  // messages waits for the background indexer when the seeded home is opened.
  ok = ok &&
       sqlite3_exec(raw,
                    "INSERT INTO message_search (rowid, content) SELECT rowid, content "
                    "FROM conversations WHERE rowid > (SELECT indexed_upto FROM search_state); "
                    "UPDATE search_state SET indexed_upto = (SELECT max(rowid) FROM conversations)",
                    nullptr, nullptr, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(raw);
  return ok ? big : "";
}

}  // namespace calyra::bench
