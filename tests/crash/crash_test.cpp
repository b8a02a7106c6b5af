// Kills the crash writer (tests/crash/writer.cpp) with SIGKILL at random moments while it
// writes, then checks the home it leaves: every acknowledged write is there, the database
// passes integrity_check, and config.json is one whole record. Each round reopens the home the
// previous one left. CALYRA_CRASH_KILLS sets the number of kills (default 40; a few hundred
// for a long run), CALYRA_CRASH_SEED repeats a run.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "internal/history/sqlite.h"
#include "internal/settings/config.h"
#include "tests/crash/workload.h"
#include "tests/support/json_lists.h"
#include "tests/support/temp_home.h"

using calyra::testing::messageRows;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long envNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

struct Acks {
  std::vector<std::string> messages;
  long lastSave = -1;
  std::map<int, long> lastUpsert;  // model → seq, within this round
  std::vector<std::string> errors;
  bool ready = false;
};

// What one killed writer wrote, and when (monotonic ms) it was killed.
struct KilledRun {
  std::string lines;
  long long killedAtMs = 0;
};

long long monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs `program` for round `round`, kills it `delay` after its start (during start-up, when
// the last crash is recovered) or, with `afterReady`, after it has begun writing; returns the
// lines it wrote.
KilledRun runAndKillProgram(const char* program, long round, std::chrono::milliseconds delay,
                            bool afterReady) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  const std::string roundText = std::to_string(round);
  char* const argv[] = {const_cast<char*>(program), const_cast<char*>(roundText.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (::dup2(fds[1], 3) < 0) ::_exit(126);
    ::execv(program, argv);
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string lines;
  char buf[65536];
  auto drain = [&](int timeoutMs) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return true;
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) return false;
    lines.append(buf, static_cast<std::size_t>(n));
    return true;
  };
  if (afterReady) {
    const auto limit = Clock::now() + std::chrono::seconds(30);
    while (lines.find("ready\n") == std::string::npos && Clock::now() < limit && drain(100)) {
    }
  }
  const auto deadline = Clock::now() + delay;
  // Reading as it runs keeps the writer from blocking on a full pipe.
  while (Clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (!drain(static_cast<int>(std::max<long>(left, 0)))) break;
  }
  KilledRun run;
  run.killedAtMs = monotonicMs();
  ::kill(pid, SIGKILL);
  while (drain(-1)) {
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the writer ended on its own, status " << status;
  run.lines = std::move(lines);
  return run;
}

Acks runAndKill(long round, std::chrono::milliseconds delay, bool afterReady) {
  Acks acks;
  std::istringstream in(runAndKillProgram(CALYRA_CRASH_WRITER, round, delay, afterReady).lines);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("m ")) {
      acks.messages.push_back(line.substr(2));
    } else if (line.starts_with("s ")) {
      acks.lastSave = std::stol(line.substr(2));
    } else if (line.starts_with("u ")) {
      std::istringstream u(line.substr(2));
      int model;
      long r, seq;
      u >> model >> r >> seq;
      acks.lastUpsert[model] = seq;
    } else if (line == "ready") {
      acks.ready = true;
    } else {
      acks.errors.push_back(line);
    }
  }
  return acks;
}

std::string integrityOf(const fs::path& db) {
  sqlite3* raw = nullptr;
  std::string result;
  if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW)
        result += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  } else {
    result = sqlite3_errmsg(raw);
  }
  sqlite3_close(raw);
  return result;
}

TEST(Crash, AcknowledgedWritesSurviveSigkill) {
  calyra::testing::TempHome home;
  const long kills = envNumber("CALYRA_CRASH_KILLS", 40);
  const auto seed = static_cast<unsigned>(envNumber("CALYRA_CRASH_SEED", std::random_device{}()));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayMs(0, 250);
  std::cout << "crash: " << kills << " kills, CALYRA_CRASH_SEED=" << seed << "\n";

  const fs::path db = home.dataDir() / "history.db";
  std::optional<calyra::settings::Config> fileHeld;  // what config.json held after the last round
  std::map<int, std::pair<long, long>> modelFloor;   // model → (round, seq) last acknowledged
  long acknowledged = 0, survived = 0;

  for (long round = 0; round < kills; ++round) {
    // A fresh home now and then keeps the database small enough to check quickly.
    if (round % 25 == 0) {
      fs::remove_all(home.dataDir());
      fileHeld.reset();
      modelFloor.clear();
    }
    const Acks acks = runAndKill(round, std::chrono::milliseconds(delayMs(rng)), round % 2 == 1);
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    for (const std::string& e : acks.errors) ADD_FAILURE() << "writer reported: " << e;

    if (fs::exists(db)) {
      ASSERT_EQ(integrityOf(db), "ok");
    }

    auto store = calyra::history::OpenDB(db.string());
    ASSERT_TRUE(store) << store.error().text();
    auto stored = messageRows((*store)->GetMessagesJson("round-" + std::to_string(round)));
    ASSERT_TRUE(stored) << stored.error().text();
    std::map<std::string, std::string> byId;
    for (const auto& m : *stored) byId[m.ID] = m.Content;
    for (const std::string& id : acks.messages) {
      auto it = byId.find(id);
      ASSERT_NE(it, byId.end()) << "acknowledged message lost: " << id;
      ASSERT_EQ(it->second, crash::contentOf(id)) << id;
    }

    for (const auto& [model, seq] : acks.lastUpsert) modelFloor[model] = {round, seq};
    auto cached = (*store)->ListCachedModels("crash");
    ASSERT_TRUE(cached) << cached.error().text();
    std::map<int, std::pair<long, long>> held;
    for (const auto& m : *cached) {
      std::istringstream name(m.DisplayName);
      long r, s;
      name >> r >> s;
      held[std::stoi(m.ModelID.substr(6))] = {r, s};
    }
    for (const auto& [model, floor] : modelFloor) {
      ASSERT_TRUE(held.contains(model)) << "cached model lost: " << model;
      ASSERT_GE(held[model], floor) << "model " << model << " went back to an older write";
    }
    ASSERT_TRUE((*store)->Close());

    // config.json: whole, and the last acknowledged save or the one after it.
    const fs::path config = home.dataDir() / "config.json";
    if (acks.lastSave >= 0 || fs::exists(config)) {
      auto loaded = calyra::settings::LoadConfig();
      ASSERT_TRUE(loaded) << "config.json is not one whole record: " << loaded.error().text();
      std::vector<calyra::settings::Config> allowed;
      if (acks.lastSave >= 0) {
        allowed = {crash::configOf(round, acks.lastSave),
                   crash::configOf(round, acks.lastSave + 1)};
      } else {
        allowed = {crash::configOf(round, 0)};
        if (fileHeld) allowed.push_back(*fileHeld);
      }
      ASSERT_TRUE(std::find(allowed.begin(), allowed.end(), *loaded) != allowed.end())
          << "config.json holds neither the last acknowledged save nor the next one";
      fileHeld = *loaded;
    }
    acknowledged += static_cast<long>(acks.messages.size()) + (acks.lastSave + 1);
    for (const auto& [model, seq] : acks.lastUpsert) acknowledged += seq + 1;
    ++survived;
  }
  std::cout << "crash: " << survived << " kills survived, " << acknowledged
            << " acknowledged writes checked, none lost\n";
}

// Streaming answers killed at random moments: after each kill the drafts are recovered as the
// next start recovers them, and every answer is either complete (acknowledged turns) or an
// interrupted prefix of what was received, never both, never twice. Reports the kills, the
// drafts recovered and the largest loss: how long before the kill the oldest piece arrived
// that the recovered text lacks. CALYRA_CRASH_STREAM_KILLS sets the number of kills (default
// 12).
TEST(Crash, StreamingAnswersSurviveSigkill) {
  calyra::testing::TempHome home;
  const long kills = envNumber("CALYRA_CRASH_STREAM_KILLS", 12);
  const auto seed = static_cast<unsigned>(envNumber("CALYRA_CRASH_SEED", std::random_device{}()));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayMs(200, 3000);
  std::cout << "crash (streaming): " << kills << " kills, CALYRA_CRASH_SEED=" << seed << "\n";

  const fs::path db = home.dataDir() / "history.db";
  long recoveredTotal = 0, finishedTotal = 0;
  long long worstLossMs = 0;
  for (long round = 0; round < kills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    const KilledRun run = runAndKillProgram(CALYRA_CRASH_STREAM_WRITER, round,
                                            std::chrono::milliseconds(delayMs(rng)), true);
    // Per answer: its (bytes received, when) in order, and whether its turn returned.
    std::map<std::string, std::vector<std::pair<std::size_t, long long>>> received;
    std::set<std::string> finished;
    std::istringstream in(run.lines);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string kind, id;
      words >> kind >> id;
      if (kind == "p") {
        std::size_t bytes;
        long long at;
        words >> bytes >> at;
        received[id].emplace_back(bytes, at);
      } else if (kind == "f") {
        finished.insert(id);
      } else if (kind != "ready") {
        ADD_FAILURE() << "writer reported: " << line;
      }
    }
    ASSERT_EQ(integrityOf(db), "ok");

    auto store = calyra::history::OpenDB(db.string());
    ASSERT_TRUE(store) << store.error().text();
    auto recovered = (*store)->RecoverDrafts();
    ASSERT_TRUE(recovered) << recovered.error().text();
    recoveredTotal += *recovered;
    const std::string project = "round-" + std::to_string(round);
    auto messages = messageRows((*store)->GetMessagesJson(project));
    ASSERT_TRUE(messages) << messages.error().text();
    auto details = (*store)->GetMessageDetails(project);
    ASSERT_TRUE(details) << details.error().text();
    std::map<std::string, std::string> status;
    for (const auto& d : *details) status[d.MessageID] = d.Status;
    std::map<std::string, std::string> content;
    for (const auto& m : *messages) {
      ASSERT_EQ(m.Role, "assistant");
      ASSERT_TRUE(content.emplace(m.ID, m.Content).second) << "duplicate message " << m.ID;
    }

    for (const std::string& id : finished) {
      ASSERT_TRUE(content.contains(id)) << "finished answer lost: " << id;
      ASSERT_EQ(content[id], crash::answerOf(id)) << id;
      ASSERT_EQ(status[id], "complete") << id;
    }
    for (const auto& [id, text] : content) {
      if (finished.contains(id)) continue;
      // Only the turn that the kill cut short may be here, as a prefix of what it received.
      ASSERT_TRUE(received.contains(id)) << "an answer that was never received: " << id;
      ASSERT_EQ(status[id], "interrupted") << id;
      ASSERT_TRUE(crash::answerOf(id).starts_with(text)) << id;
      ASSERT_LE(text.size(), received[id].back().first) << id;
    }
    // The loss of the cut-short turn: the oldest piece received that the history lacks.
    for (const auto& [id, pieces] : received) {
      if (finished.contains(id)) continue;
      const std::size_t kept = content.contains(id) ? content[id].size() : 0;
      for (const auto& [bytes, at] : pieces) {
        if (bytes <= kept) continue;
        if (std::getenv("CALYRA_CRASH_VERBOSE"))
          std::cout << "  " << id << ": kept " << kept << " of " << pieces.back().first
                    << " bytes, oldest lost piece " << run.killedAtMs - at << " ms old\n";
        worstLossMs = std::max(worstLossMs, run.killedAtMs - at);
        break;
      }
    }
    finishedTotal += static_cast<long>(finished.size());
    ASSERT_TRUE((*store)->Close());
  }
  std::cout << "crash (streaming): " << kills << " kills, " << finishedTotal
            << " answers completed, " << recoveredTotal
            << " drafts recovered as interrupted answers, largest loss " << worstLossMs
            << " ms of received text (goal: under 1000 ms), no duplicate\n";
}

}  // namespace
