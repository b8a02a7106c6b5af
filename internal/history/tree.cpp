#include "internal/history/tree.h"

#include <set>

namespace calyra::history {

ConversationTree::ConversationTree(std::vector<TreeNode> nodes,
                                   std::map<std::string, std::string> choices)
    : nodes_(std::move(nodes)), choices_(std::move(choices)) {
  parents_.reserve(nodes_.size());
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    index_.emplace(nodes_[i].id, i);
    if (nodes_[i].parent)
      parents_.push_back(*nodes_[i].parent);
    else
      parents_.push_back(i == 0 ? std::string() : nodes_[i - 1].id);
    children_[parents_.back()].push_back(i);
  }
}

std::vector<std::size_t> ConversationTree::shownOrder() const {
  std::vector<std::size_t> order;
  order.reserve(nodes_.size());
  std::vector<bool> placed(nodes_.size(), false);

  // The chosen path. A loop cannot be entered from the start, but a message that names itself
  // as its own parent could be chosen from itself: `placed` stops the walk there.
  std::string at;
  for (;;) {
    auto kids = children_.find(at);
    if (kids == children_.end() || kids->second.empty()) break;
    std::size_t next = kids->second.back();
    if (auto chosen = choices_.find(at); chosen != choices_.end()) {
      if (auto it = index_.find(chosen->second); it != index_.end() && parents_[it->second] == at)
        next = it->second;
    }
    if (placed[next]) break;
    placed[next] = true;
    order.push_back(next);
    at = nodes_[next].id;
  }

  // Every message reachable from the start through any version is somewhere in the tree;
  // the others would be lost to the view, so they follow the path.
  std::vector<bool> reachable(nodes_.size(), false);
  std::vector<std::string> pending{std::string()};
  while (!pending.empty()) {
    const std::string parent = std::move(pending.back());
    pending.pop_back();
    auto kids = children_.find(parent);
    if (kids == children_.end()) continue;
    for (std::size_t child : kids->second) {
      if (reachable[child]) continue;
      reachable[child] = true;
      pending.push_back(nodes_[child].id);
    }
  }
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (!reachable[i] && !placed[i]) order.push_back(i);
  return order;
}

std::optional<std::string> ConversationTree::parentOf(const std::string& id) const {
  auto it = index_.find(id);
  if (it == index_.end()) return std::nullopt;
  return parents_[it->second];
}

std::vector<std::string> ConversationTree::versionsAfter(const std::string& parent) const {
  std::vector<std::string> ids;
  if (auto kids = children_.find(parent); kids != children_.end())
    for (std::size_t child : kids->second) ids.push_back(nodes_[child].id);
  return ids;
}

}  // namespace calyra::history
