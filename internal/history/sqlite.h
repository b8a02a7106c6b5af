#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "internal/history/records.h"

struct sqlite3;

namespace calyra::history {

// The history database: one SQLite file behind one connection. Every operation takes the
// connection's mutex for its whole run, so all database work is serialised; any thread may
// call any operation. After Close every operation fails with the closed-handle error.
class Store {
 public:
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  Status CreateProject(const Project& p);
  Status UpdateProject(const Project& p);
  Result<std::vector<Project>> ListProjects();
  Result<Project> GetProject(const std::string& id);
  Status AddMessage(const Message& m);
  Result<std::vector<Message>> GetMessages(const std::string& projectId);
  Status UpsertProviderModel(const std::string& provider, const std::string& modelId,
                             const std::string& displayName);
  Result<std::vector<ProviderModel>> ListCachedModels(const std::string& provider);
  Status Close();

 private:
  friend Result<std::unique_ptr<Store>> OpenDB(const std::string& path);
  explicit Store(sqlite3* db);

  std::mutex mutex_;
  sqlite3* db_;  // owned; null once closed
};

// Opens (creating if needed) the database at `path` and its schema.
Result<std::unique_ptr<Store>> OpenDB(const std::string& path);

}  // namespace calyra::history
