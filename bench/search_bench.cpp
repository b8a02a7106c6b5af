// Search at scale: 50,000 messages (about 25 MB of text) in 100 projects. SearchMessages called
// by name through the bridge on the application object (decode, worker thread, store, FTS5
// query, snippets, JSON encoding, ordered outbox), against the same MATCH stepped directly
// through SQLite on the same file with its columns read; the index's size on disk beside the
// text's; adding a message with the index kept against the same without (its triggers dropped
// on a copy of the file); and the deferred part of indexing, a queued batch taken in.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app.h"
#include "bench/seeded_home.h"
#include "internal/history/search.h"
#include "internal/history/search_queue.h"
#include "internal/history/sqlite.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using calyra::codec::Json;

constexpr int kProjects = 100;
constexpr int kMessages = 50'000;
constexpr std::size_t kMessageBytes = 500;

// A made-up vocabulary whose words are used with Zipf-like frequencies, as in real text: a few
// very common words, a long tail of rare ones.
struct Vocabulary {
  std::vector<std::string> words;
  Vocabulary() {
    std::mt19937 random(7);
    for (int i = 0; i < 20'000; ++i) {
      std::string word;
      const int length = 2 + static_cast<int>(random() % 9);
      for (int k = 0; k < length; ++k) word.push_back(static_cast<char>('a' + random() % 26));
      words.push_back(std::move(word));
    }
  }
  // Word `rank` of the list is drawn with a probability falling as 1/rank.
  const std::string& draw(std::mt19937& random) const {
    std::uniform_real_distribution<double> u(0.0, std::log(static_cast<double>(words.size())));
    return words[static_cast<std::size_t>(std::exp(u(random))) - 1];
  }
};

std::string messageText(const Vocabulary& vocabulary, std::mt19937& random) {
  std::string text;
  while (text.size() < kMessageBytes) {
    if (!text.empty()) text.push_back(random() % 12 == 0 ? '\n' : ' ');
    text += vocabulary.draw(random);
  }
  return text;
}

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Fills `db` (made by the store, so with the index and its triggers) in one transaction.
bool seed(const fs::path& path) {
  if (!calyra::history::OpenDB(path.string())) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  Vocabulary vocabulary;
  std::mt19937 random(11);
  bool ok = exec(db, "BEGIN IMMEDIATE");
  sqlite3_stmt* project = nullptr;
  sqlite3_stmt* message = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO projects (id, name) VALUES (?, ?)", -1, &project, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO conversations (id, project_id, phase, role, content) "
                     "VALUES (?, ?, '', ?, ?)",
                     -1, &message, nullptr);
  for (int p = 0; ok && p < kProjects; ++p) {
    const std::string id = "project-" + std::to_string(p);
    const std::string name = "Project " + vocabulary.words[static_cast<std::size_t>(p) * 37];
    sqlite3_bind_text(project, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(project, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(project) == SQLITE_DONE;
    sqlite3_reset(project);
  }
  for (int n = 0; ok && n < kMessages; ++n) {
    const std::string id = "message-" + std::to_string(n);
    const std::string projectId = "project-" + std::to_string(n % kProjects);
    const std::string text = messageText(vocabulary, random);
    sqlite3_bind_text(message, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(message, 2, projectId.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(message, 3, n % 2 ? "assistant" : "user", -1, SQLITE_STATIC);
    sqlite3_bind_text(message, 4, text.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(message) == SQLITE_DONE;
    sqlite3_reset(message);
  }
  sqlite3_finalize(project);
  sqlite3_finalize(message);
  // The messages wait above the index's mark; they are taken in whole, as the store's first
  // search would.
  ok = ok && exec(db, "COMMIT") &&
       exec(db,
            "INSERT INTO message_search (rowid, content) SELECT rowid, content "
            "FROM conversations WHERE rowid > (SELECT indexed_upto FROM search_state); "
            "UPDATE search_state SET indexed_upto = (SELECT max(rowid) FROM conversations)") &&
       exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
  return ok;
}

// One seeded HOME for the whole run, removed at exit.
struct Fixture {
  calyra::bench::SeededHome seeded{"search-scale", seed};
  Vocabulary vocabulary;
  fs::path db() const { return seeded.db(); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Queries by how much of the history they match: one common word (thousands of messages), two
// mid-frequency words, a rare word, and a prefix.
std::string query(int kind) {
  const auto& words = fixture().vocabulary.words;
  switch (kind) {
    case 0:
      return words[1];
    case 1:
      return words[150] + " " + words[300];
    case 2:
      return words[15'000];
    default:
      return words[40].substr(0, 3);
  }
}

std::size_t bridgeCall(const std::string& name, Json args) {
  return fixture().seeded.call(name, std::move(args));
}

void BridgeSearch(benchmark::State& state) {
  const Json args = Json::array({query(static_cast<int>(state.range(0))), 50});
  std::size_t bytes = 0;
  for (auto _ : state) bytes = bridgeCall("SearchMessages", args);
  state.counters["result_bytes"] = static_cast<double>(bytes);
}

// The FTS5 query alone, the same match, ranking and order, every column read into a string.
void SqliteSearch(benchmark::State& state) {
  const std::string match =
      calyra::history::literalMatchQuery(query(static_cast<int>(state.range(0))));
  sqlite3* db = nullptr;
  sqlite3_open_v2(fixture().db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  // The same query as the store's, without the matched words' offsets.
  sqlite3_prepare_v2(db,
                     "SELECT c.project_id, p.name, c.id, c.role, c.created_at, c.content FROM "
                     "(SELECT rowid AS hit, rank AS score FROM message_search "
                     " WHERE message_search MATCH ?1 ORDER BY rowid DESC LIMIT 300) "
                     "JOIN conversations c ON c.rowid = hit JOIN projects p ON p.id = c.project_id "
                     "ORDER BY score, hit DESC LIMIT 50",
                     -1, &stmt, nullptr);
  std::size_t rows = 0;
  for (auto _ : state) {
    sqlite3_bind_text(stmt, 1, match.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> columns;
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++rows;
      for (int c = 0; c < 6; ++c)
        columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
    }
    sqlite3_reset(stmt);
  }
  state.counters["rows"] = static_cast<double>(rows);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

double scalar(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  double value = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    value = sqlite3_column_double(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

// Bytes of text indexed, and bytes the index takes in the file.
void IndexSize(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(fixture().db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  double text = 0, index = 0;
  for (auto _ : state) {
    text = scalar(db,
                  "SELECT (SELECT sum(length(CAST(content AS BLOB))) FROM conversations) + "
                  "(SELECT sum(length(CAST(name AS BLOB))) FROM projects)");
    index = scalar(db,
                   "SELECT sum(pgsize) FROM dbstat "
                   "WHERE name LIKE 'message_search%' OR name LIKE 'project_search%'");
  }
  sqlite3_close(db);
  state.counters["text_mb"] = text / 1e6;
  state.counters["index_mb"] = index / 1e6;
  state.counters["index_per_text"] = index / text;
}

// A fresh copy of the seeded file, opened by the store: with the index (`indexed`) or with every
// trigger of it dropped.
std::unique_ptr<calyra::history::Store> copyOfSeeded(const fs::path& dir, bool indexed) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(fixture().db(), dir / "history.db");
  if (!indexed) {
    sqlite3* db = nullptr;
    sqlite3_open((dir / "history.db").c_str(), &db);
    for (const char* t : {"conversations_search_insert", "conversations_search_delete",
                          "conversations_search_update", "projects_search_insert",
                          "projects_search_delete", "projects_search_update"})
      exec(db, ("DROP TRIGGER IF EXISTS " + std::string(t)).c_str());
    sqlite3_close(db);
  }
  // The copy's tens of megabytes reach the disk now, not inside the first timed commits: a
  // commit's fsync would otherwise write them out too (the copy without the index has been
  // synced already, by the checkpoint closing the connection that dropped its triggers).
  const int fd = ::open((dir / "history.db").c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  auto store = calyra::history::OpenDB((dir / "history.db").string());
  return store ? std::move(*store) : nullptr;
}

// Adding one message of about 500 bytes through the store, in a fresh copy of the seeded file:
// with the index (range 1) or with its triggers dropped (range 0). As AddMessage (range 1 = 0)
// or as the page adds a user message, AddMessageAfter the one before it (range 1 = 1), which
// also names a project that has no name yet.
void AddMessage(benchmark::State& state) {
  const bool indexed = state.range(0) == 1;
  const bool after = state.range(1) == 1;
  const fs::path dir = fixture().seeded.home() / (indexed ? "with" : "without");
  auto store = copyOfSeeded(dir, indexed);
  if (!store) {
    state.SkipWithError("open");
    return;
  }
  std::mt19937 random(static_cast<unsigned>(state.range(0)) + 99);
  // The last message the seed put in project-1.
  std::string parent = "message-" + std::to_string(kMessages - kProjects + 1);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    calyra::history::Message m;
    m.ID = "added-" + std::to_string(n++);
    m.ProjectID = "project-1";
    m.Role = "user";
    m.Content = messageText(fixture().vocabulary, random);
    state.ResumeTiming();
    if (!(after ? store->AddMessageAfter(m, parent) : store->AddMessage(m)))
      state.SkipWithError("add");
    parent = m.ID;
  }
  (void)store->Close();
  fs::remove_all(dir);
}

// Taking a batch of new messages into the index, as the background indexer does once
// writes pause: the work that adding a message no longer waits for.
void IndexQueued(benchmark::State& state) {
  const fs::path dir = fixture().seeded.home() / "queued";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(fixture().db(), dir / "history.db");
  auto db = calyra::history::Connection::open((dir / "history.db").string());
  if (!db) {
    state.SkipWithError("open");
    return;
  }
  std::mt19937 random(5);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bool queued = db->exec("BEGIN").has_value();
    for (std::int64_t i = 0; queued && i < calyra::history::kQueueBatchRows; ++i)
      queued = calyra::history::execute(*db,
                                        "INSERT INTO conversations (id, project_id, phase, role, "
                                        "content) VALUES (?, 'project-1', '', 'user', ?)",
                                        "queued-" + std::to_string(n++),
                                        messageText(fixture().vocabulary, random))
                   .has_value();
    queued = queued && db->exec("COMMIT").has_value();
    state.ResumeTiming();
    auto left = calyra::history::indexQueued(*db, calyra::history::kQueueBatchRows);
    if (!queued || !left || *left != 0) state.SkipWithError("index");
  }
  state.counters["batch"] = static_cast<double>(calyra::history::kQueueBatchRows);
  (void)db->close();
  fs::remove_all(dir);
}

#define SCALE(fn) \
  fn->Repetitions(7)->DisplayAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond)
SCALE(BENCHMARK(BridgeSearch)->DenseRange(0, 3));
SCALE(BENCHMARK(SqliteSearch)->DenseRange(0, 3));
BENCHMARK(IndexSize)->Iterations(1);
BENCHMARK(AddMessage)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(400)
    ->Repetitions(9)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(IndexQueued)
    ->Iterations(30)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
