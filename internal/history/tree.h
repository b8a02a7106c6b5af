#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace calyra::history {

// One message of a conversation as the tree sees it, in the conversation's stored order.
// `parent` is the message it follows as stored beside it ("" for the first of a conversation);
// a message stored without one follows the message stored before it, which keeps every
// conversation written before versions existed a single line.
struct TreeNode {
  std::string id;
  std::optional<std::string> parent;
};

// The messages of one conversation arranged as versions: the messages that follow the same one
// are versions of each other, in stored order, and a choice per message says which version
// after it is shown (the newest when there is no usable choice). Pure; any thread.
class ConversationTree {
 public:
  // `nodes` in stored order; `choices` maps a message ("" for the start) to the version shown
  // after it.
  ConversationTree(std::vector<TreeNode> nodes, std::map<std::string, std::string> choices);

  // Indexes into `nodes` of the shown path from the start, followed by every message that no
  // path reaches (its parent is missing, or a loop another program wrote), in stored order, so
  // that nothing stored is ever hidden for good.
  std::vector<std::size_t> shownOrder() const;

  // The message `id` follows: its stored parent, or the one stored before it. Absent for an
  // unknown identifier.
  std::optional<std::string> parentOf(const std::string& id) const;

  // The versions after `parent` ("" for the start), in stored order.
  std::vector<std::string> versionsAfter(const std::string& parent) const;

  const std::string& idAt(std::size_t index) const { return nodes_[index].id; }

 private:
  std::vector<TreeNode> nodes_;
  std::map<std::string, std::string> choices_;
  std::map<std::string, std::size_t> index_;
  std::vector<std::string> parents_;                          // effective parent per node
  std::map<std::string, std::vector<std::size_t>> children_;  // by parent, stored order
};

}  // namespace calyra::history
