#pragma once

#include <string>

#include "internal/errors/error.h"

namespace calyra::settings {

// API keys in the Secret Service: service "com.calyra.app", account = provider identifier.
// Each call is one request to the credential store; any thread may call them.

// The stored key, or "keychain: no key for <provider>: <store's error>".
Result<std::string> GetAPIKey(const std::string& provider);

// Stores the key, replacing an existing entry; the store's failure is returned unchanged.
Status SetAPIKey(const std::string& provider, const std::string& key);

// Removes the entry, if there is one; used only for providers the user removes.
Status DeleteAPIKey(const std::string& provider);

}  // namespace calyra::settings
