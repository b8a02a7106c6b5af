/*
 * Runs eight threads against one shared store and then checks from a single thread that the
 * database is intact and no row is missing. Each thread puts its own tag into its ids, so the
 * threads compete for the store and its tables but never for the same row. The number of messages
 * each thread stored is handed over in a vector, which is read after the threads have been joined.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/history/store_fixture.h"
#include "tests/support/json_lists.h"

using calyra::testing::messageRows;
using calyra::testing::projectRows;

namespace calyra::history {
namespace {

// Many threads share the one store; each runs a mix of writes and reads over its own rows and
// everyone's. Nothing may fail, deadlock or go missing.
TEST_F(StoreTest, ManyThreadsShareTheStoreWithoutLosingRows) {
  constexpr int kThreads = 8;
  // 500 calls are 50 rounds of ten. Call 0 of the first 10 rounds creates a project and that of
  // the other 40 adds a message, so a thread stores 50 * 3 + 40 = 190 messages.
  constexpr int kCalls = 500;
  constexpr int kProjectsPerThread = 10;
  // One slot per thread: each writes a different element, so no lock is needed.
  std::vector<int> added(kThreads, 0);
  {
    // A jthread joins when destroyed, so the end of this block waits for all threads before the
    // checks start.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([this, t, &added] {
        const std::string tag = "t" + std::to_string(t);
        int projects = 0, messages = 0;
        for (int i = 0; i < kCalls; ++i) {
          // Calls 10k..10k+9 work on project k mod 10, which call 10k made in the first round.
          const std::string pid = tag + "-p" + std::to_string(i / 10 % kProjectsPerThread);
          switch (i % 10) {
            case 0:
              if (projects < kProjectsPerThread) {
                EXPECT_TRUE(store_->CreateProject(project(pid)));
                ++projects;
                break;
              }
              [[fallthrough]];
            case 1:
            case 2:
            case 3: {
              auto stored = store_->AddMessage(
                  message(tag + "-m" + std::to_string(messages), pid, "user", std::to_string(i)));
              EXPECT_TRUE(stored) << stored.error().text();
              ++messages;
              break;
            }
            case 4:
              EXPECT_TRUE(store_->UpdateProject(project(pid, "updated " + std::to_string(i))));
              break;
            case 5:
              // Other threads are adding projects meanwhile, so the number of rows cannot be
              // predicted and just success is checked.
              EXPECT_TRUE(projectRows(store_->ListProjectsJson()));
              break;
            case 6: {
              auto got = messageRows(store_->GetMessagesJson(pid));
              EXPECT_TRUE(got) << got.error().text();
              break;
            }
            case 7:
              // Here i is 7, 17, 27 and so on, and i % 7 runs through 0, 3, 6, 2, 5, 1, 4. Each
              // thread thus ends with 7 distinct models, however often it repeats them.
              EXPECT_TRUE(store_->UpsertProviderModel(tag, "model-" + std::to_string(i % 7), ""));
              break;
            case 8:
              EXPECT_TRUE(store_->ListCachedModels(tag));
              break;
            default:
              EXPECT_TRUE(store_->GetProject(pid));
              break;
          }
        }
        added[t] = messages;
      });
  }

  EXPECT_EQ(rawScalar("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(rawScalar("SELECT count(*) FROM projects"),
            std::to_string(kThreads * kProjectsPerThread));
  EXPECT_EQ(rawScalar("SELECT count(*) FROM provider_models"), std::to_string(kThreads * 7));
  // Every message a thread added is there, in the order it was added.
  for (int t = 0; t < kThreads; ++t) {
    const std::string tag = "t" + std::to_string(t);
    int total = 0;
    for (int p = 0; p < kProjectsPerThread; ++p) {
      auto got = messageRows(store_->GetMessagesJson(tag + "-p" + std::to_string(p)));
      ASSERT_TRUE(got) << got.error().text();
      int last = -1;
      for (const auto& m : *got) {
        const int n = std::stoi(m.ID.substr(m.ID.find("-m") + 2));
        // Numbers rise but have gaps, because a thread counts its messages across all its
        // projects: project 0 gets m0 to m2 in the first round and m30 to m33 in the eleventh.
        EXPECT_GT(n, last) << m.ID;
        last = n;
      }
      total += static_cast<int>(got->size());
    }
    EXPECT_EQ(total, added[t]) << tag;
    EXPECT_GT(total, 0);
  }
}

}  // namespace
}  // namespace calyra::history
