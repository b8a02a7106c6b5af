// The history's versions of messages: which message each one follows, which version is shown
// after each message, and the shown path that GetMessages gives for a project with versions.

#include <sqlite3.h>

#include <map>

#include "internal/history/sqlite.h"
#include "internal/history/transaction.h"
#include "internal/history/tree.h"

namespace calyra::history {

namespace {

// Also the answer for a message of another project, because the tree searched holds one project
// only.
Error noMessage(const std::string& id) {
  return Error("history: no message " + id + " in this project");
}

// The version shown after each message of the project.
Result<std::map<std::string, std::string>> loadChoices(const Connection& db,
                                                       const std::string& projectId) {
  // An empty parent_id stands for the start of the conversation, so the choice among first
  // messages sits under the key "".
  auto stmt = Statement::prepare(
      db, "SELECT parent_id, message_id FROM version_choices WHERE project_id = ?");
  if (!stmt) return fail(stmt.error());
  if (auto bound = stmt->bind(projectId); !bound) return fail(bound.error());
  std::map<std::string, std::string> choices;
  for (;;) {
    auto more = stmt->step();
    if (!more) return fail(more.error());
    if (!*more) return choices;
    std::string parent, message;
    if (auto read = stmt->readText(0, parent); !read) return fail(read.error());
    if (auto read = stmt->readText(1, message); !read) return fail(read.error());
    choices[std::move(parent)] = std::move(message);
  }
}

// The project's messages and what each follows, in stored order, with the choices.
Result<ConversationTree> loadTree(const Connection& db, const std::string& projectId) {
  // The LEFT JOIN keeps messages that have no parent row. The order carries meaning: the tree
  // derives missing parents from it and takes the last version as the newest. Rows a, b, c without
  // parents become the line a, b, c; rowid settles messages with equal created_at.
  auto stmt = Statement::prepare(db,
                                 "SELECT c.id, p.parent_id FROM conversations c "
                                 "LEFT JOIN message_parents p ON p.message_id = c.id "
                                 "WHERE c.project_id = ? ORDER BY c.created_at, c.rowid");
  if (!stmt) return fail(stmt.error());
  if (auto bound = stmt->bind(projectId); !bound) return fail(bound.error());
  std::vector<TreeNode> nodes;
  for (;;) {
    auto more = stmt->step();
    if (!more) return fail(more.error());
    if (!*more) break;
    TreeNode& node = nodes.emplace_back();
    if (auto read = stmt->readText(0, node.id); !read) return fail(read.error());
    // Null and "" must stay apart: null means the message follows the one stored before it, ""
    // that it starts the conversation.
    auto parent = stmt->optionalText(1);
    if (!parent) return fail(parent.error());
    node.parent = std::move(*parent);
  }
  auto choices = loadChoices(db, projectId);
  if (!choices) return fail(choices.error());
  return ConversationTree(std::move(nodes), std::move(*choices));
}

// The message itself need not be stored yet: PlaceAnswer and RegenerateAnswer record the parent of
// an answer still to come. Mind the argument order, which differs from storeChoice; all are
// strings, so the compiler accepts a swap.
Status storeParent(const Connection& db, const std::string& projectId, const std::string& messageId,
                   const std::string& parentId) {
  return execute(db,
                 "INSERT OR REPLACE INTO message_parents (message_id, project_id, parent_id) "
                 "VALUES (?, ?, ?)",
                 messageId, projectId, parentId);
}

// Keeps what is shown after `parentId`. The first such row of a project also switches shownPath,
// and with it GetMessagesJson, from the plain list to the tree.
Status storeChoice(const Connection& db, const std::string& projectId, const std::string& parentId,
                   const std::string& messageId) {
  return execute(db,
                 "INSERT OR REPLACE INTO version_choices (project_id, parent_id, message_id) "
                 "VALUES (?, ?, ?)",
                 projectId, parentId, messageId);
}

// Shows `messageId` after `parentId` when something else already follows `parentId`.
Status chooseWhenBeside(const Connection& db, const std::string& projectId,
                        const std::string& parentId, const std::string& messageId) {
  // Reads through the same connection, so it sees the rows that the open transaction has just
  // written. The new message may therefore be among the versions, and only a different one counts.
  // With a and the new b after p, b is chosen; with b alone no choice is written, and a project
  // without versions stays a plain list.
  auto tree = loadTree(db, projectId);
  if (!tree) return fail(tree.error());
  for (const std::string& id : tree->versionsAfter(parentId))
    if (id != messageId) return storeChoice(db, projectId, parentId, messageId);
  return {};
}

// Takes no lock, unlike Store::AddMessage, which would block on the mutex that the callers here
// already hold.
Status insertMessage(const Connection& db, const Message& m) {
  return execute(db,
                 "INSERT INTO conversations (id, project_id, phase, role, content) "
                 "VALUES (?, ?, ?, ?, ?)",
                 m.ID, m.ProjectID, m.Phase, m.Role, m.Content);
}

// Names a project that has no name after its first user message `m`.
Status nameAfterFirstMessage(const Connection& db, const Message& m) {
  if (m.Role != "user") return {};
  const std::string name = nameFromMessage(m.Content);
  if (name.empty()) return {};
  // The conditions sit in the UPDATE itself, so a project that has a name or another user message
  // is left alone without an error. `m` is already stored by now, hence the id <> ? that keeps it
  // from counting as an earlier message.
  return execute(db,
                 "UPDATE projects SET name = ?, updated_at = datetime('now') "
                 "WHERE id = ? AND name = '' AND NOT EXISTS (SELECT 1 FROM conversations "
                 "WHERE project_id = ? AND role = 'user' AND id <> ?)",
                 name, m.ProjectID, m.ProjectID, m.ID);
}

}  // namespace

Status Store::AddMessageAfter(const Message& m, const std::string& parentId) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  return inTransaction(db_, [&]() -> Status {
    Status status = insertMessage(db_, m);
    // The parent has to be stored before chooseWhenBeside loads the tree; without it `m` would be
    // placed after the message stored before it, and the wrong versions would be compared.
    if (status) status = storeParent(db_, m.ProjectID, m.ID, parentId);
    if (status) status = chooseWhenBeside(db_, m.ProjectID, parentId, m.ID);
    if (status) status = nameAfterFirstMessage(db_, m);
    return status;
  });
}

Status Store::EditMessage(const std::string& messageId, const Message& edited) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  return inTransaction(db_, [&]() -> Status {
    auto tree = loadTree(db_, edited.ProjectID);
    if (!tree) return fail(tree.error());
    // The edit gets the same parent as the message it replaces, which makes the two versions of
    // each other. If q1 starts the conversation, its parent is "", so q2 is stored under "" and
    // chosen there, while q1 and the answers after it keep their rows. An unknown message fails
    // before anything is written.
    auto parent = tree->parentOf(messageId);
    if (!parent) return fail(noMessage(messageId));
    Status status = insertMessage(db_, edited);
    if (status) status = storeParent(db_, edited.ProjectID, edited.ID, *parent);
    // Chosen without looking for others, since the original already stands beside it.
    if (status) status = storeChoice(db_, edited.ProjectID, *parent, edited.ID);
    return status;
  });
}

Status Store::PlaceAnswer(const std::string& projectId, const std::string& parentId,
                          const std::string& answerId) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  return inTransaction(db_, [&]() -> Status {
    // Only the place is stored here. Until the answer's message exists the tree does not contain
    // it, and a choice that names it is passed over for the newest stored version.
    Status status = storeParent(db_, projectId, answerId, parentId);
    if (status) status = chooseWhenBeside(db_, projectId, parentId, answerId);
    return status;
  });
}

Status Store::RegenerateAnswer(const std::string& projectId, const std::string& answerId,
                               const std::string& newAnswerId) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  return inTransaction(db_, [&]() -> Status {
    auto tree = loadTree(db_, projectId);
    if (!tree) return fail(tree.error());
    // The old answer must already be stored as a message, otherwise it is not in the tree and has
    // no parent to share.
    auto parent = tree->parentOf(answerId);
    if (!parent) return fail(noMessage(answerId));
    Status status = storeParent(db_, projectId, newAnswerId, *parent);
    if (status) status = storeChoice(db_, projectId, *parent, newAnswerId);
    return status;
  });
}

Status Store::ChooseVersion(const std::string& projectId, const std::string& messageId) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  auto tree = loadTree(db_, projectId);
  if (!tree) return fail(tree.error());
  auto parent = tree->parentOf(messageId);
  if (!parent) return fail(noMessage(messageId));
  // A single write, so no transaction is opened. Choices further down are kept under their own
  // parents and stay untouched, which is why the path after this message returns as it was last
  // chosen.
  return storeChoice(db_, projectId, *parent, messageId);
}

Result<std::vector<VersionSet>> Store::GetVersions(const std::string& projectId) {
  std::lock_guard lock(mutex_);
  if (!db_) return fail(kClosed);
  auto tree = loadTree(db_, projectId);
  if (!tree) return fail(tree.error());
  std::vector<VersionSet> sets;
  // The path passes through one version of each set it meets, and that one identifies the set.
  // With q1 and q2 at the start and q2 chosen, the entry is q2 with the versions q1, q2. Messages
  // that no path reaches come after it and are looked up the same way.
  for (std::size_t index : tree->shownOrder()) {
    const std::string& id = tree->idAt(index);
    auto versions = tree->versionsAfter(tree->parentOf(id).value_or(""));
    if (versions.size() > 1) sets.push_back({id, std::move(versions)});
  }
  return sets;
}

Result<std::optional<std::vector<Message>>> Store::shownPath(const std::string& projectId) {
  auto branched =
      Statement::prepare(db_, "SELECT EXISTS (SELECT 1 FROM version_choices WHERE project_id = ?)");
  if (!branched) return fail(branched.error());
  if (auto bound = branched->bind(projectId); !bound) return fail(bound.error());
  auto row = branched->step();
  if (!row) return fail(row.error());
  // Parents alone do not count: without a single choice the caller lists the messages in stored
  // order.
  if (!*row || sqlite3_column_int(branched->get(), 0) == 0) return std::nullopt;

  auto stmt = Statement::prepare(
      db_,
      "SELECT c.id, c.project_id, c.phase, c.role, c.content, c.created_at, p.parent_id "
      "FROM conversations c LEFT JOIN message_parents p ON p.message_id = c.id "
      "WHERE c.project_id = ? ORDER BY c.created_at, c.rowid");
  if (!stmt) return fail(stmt.error());
  if (auto bound = stmt->bind(projectId); !bound) return fail(bound.error());
  std::vector<Message> stored;
  std::vector<TreeNode> nodes;
  for (;;) {
    auto more = stmt->step();
    if (!more) return fail(more.error());
    if (!*more) break;
    Message& m = stored.emplace_back();
    // Must match the first six columns of the SELECT one by one; parent_id follows as column 6.
    std::string* columns[] = {&m.ID, &m.ProjectID, &m.Phase, &m.Role, &m.Content, &m.CreatedAt};
    for (int i = 0; i < 6; ++i)
      if (auto read = stmt->readText(i, *columns[i]); !read) return fail(read.error());
    auto parent = stmt->optionalText(6);
    if (!parent) return fail(parent.error());
    // The identifier is copied because the stored message still needs it. Both vectors grow
    // together, so an index into the tree's nodes is also an index into `stored`.
    nodes.push_back({m.ID, std::move(*parent)});
  }
  auto choices = loadChoices(db_, projectId);
  if (!choices) return fail(choices.error());
  const ConversationTree tree(std::move(nodes), std::move(*choices));
  std::vector<Message> path;
  path.reserve(stored.size());
  // shownOrder gives each index at most once, so no message is moved from twice. Versions that are
  // not shown are left behind in `stored`.
  for (std::size_t i : tree.shownOrder()) path.push_back(std::move(stored[i]));
  return std::optional(std::move(path));
}

}  // namespace calyra::history
