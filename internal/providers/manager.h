#pragma once

#include <map>
#include <memory>
#include <string>

#include "internal/errors/error.h"
#include "internal/providers/provider.h"

namespace calyra::providers {

// A registry of providers by name. Not locked: Register must not run beside Get or Register.
class Manager {
 public:
  void Register(const std::string& name, std::shared_ptr<LLMProvider> provider);
  // The provider filed under `name`, or "provider <name> not configured".
  Result<std::shared_ptr<LLMProvider>> Get(const std::string& name) const;

 private:
  std::map<std::string, std::shared_ptr<LLMProvider>> providers_;
};

inline Manager NewManager() {
  return Manager{};
}

}  // namespace calyra::providers
