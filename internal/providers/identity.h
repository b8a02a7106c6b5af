#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "internal/providers/provider.h"

namespace calyra::providers {

// Which client speaks to a built-in provider's service.
enum class ClientKind { OpenCode, Claude, DeepSeek };

// What names a built-in provider everywhere: the backend's clients, its model refresh, and the
// page (which gets this table as a module generated from it).
struct BuiltInProvider {
  std::string_view id;     // stored in settings and projects, byte for byte
  std::string_view label;  // as the page shows it
  ClientKind kind;
  std::string_view endpoint;  // the fixed endpoint the client is given
};

// The built-in providers, in the order the page lists them and the model refresh visits them.
std::span<const BuiltInProvider> builtInProviders();
// The entry for `id`, or null for an identifier that is not built in.
const BuiltInProvider* findBuiltInProvider(std::string_view id);
// The models a client of `kind` offers without (or before) a listing from its service.
std::vector<Model> defaultModels(ClientKind kind);

}  // namespace calyra::providers
