/*
 * Keeps shared providers in a map by name; registering a name again replaces its provider, while
 * earlier callers of Get keep theirs alive.
 */
#include "internal/providers/manager.h"

namespace calyra::providers {

void Manager::Register(const std::string& name, std::shared_ptr<LLMProvider> provider) {
  providers_[name] = std::move(provider);
}

Result<std::shared_ptr<LLMProvider>> Manager::Get(const std::string& name) const {
  auto it = providers_.find(name);
  if (it == providers_.end()) return fail("provider " + name + " not configured");
  return it->second;
}

}  // namespace calyra::providers
