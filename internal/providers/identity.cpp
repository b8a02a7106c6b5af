/*
 * Holds the table of built-in providers and looks entries up by identifier. Default models are not
 * in the table: they come from the provider class that an entry's kind selects. The table is a
 * compile-time constant, so spans and pointers into it stay valid for the whole run.
 */
#include "internal/providers/identity.h"

#include <array>

#include "internal/providers/claude.h"
#include "internal/providers/deepseek.h"
#include "internal/providers/opencode.h"

namespace calyra::providers {
namespace {

// Claude's endpoint is the full messages URL, while OpenCode's are bases that get "/models"
// appended.
constexpr std::array<BuiltInProvider, 4> kBuiltIn = {{
    {"opencode-go", "OpenCode Go", ClientKind::OpenCode, "https://opencode.ai/zen/go/v1"},
    {"opencode-zen", "OpenCode Zen", ClientKind::OpenCode, "https://opencode.ai/zen/v1"},
    {"claude", "Claude", ClientKind::Claude, "https://api.anthropic.com/v1/messages"},
    {"deepseek", "DeepSeek", ClientKind::DeepSeek, "https://api.deepseek.com/v1"},
}};

}  // namespace

std::span<const BuiltInProvider> builtInProviders() {
  return kBuiltIn;
}

const BuiltInProvider* findBuiltInProvider(std::string_view id) {
  // The match is exact and case-sensitive: "claude" is found, "Claude" is not.
  for (const BuiltInProvider& provider : kBuiltIn)
    if (provider.id == id) return &provider;
  return nullptr;
}

std::vector<Model> defaultModels(ClientKind kind) {
  switch (kind) {
    case ClientKind::OpenCode:
      return OpenCodeProvider::defaultModels();
    case ClientKind::Claude:
      return ClaudeProvider::defaultModels();
    case ClientKind::DeepSeek:
      return DeepSeekProvider::defaultModels();
  }
  // Reached only by a value outside the enumerators; the page module then writes an empty
  // defaultModel.
  return {};
}

}  // namespace calyra::providers
