// The providers the user added: their list in providers.json, their keys in the Secret
// Service, their clients, and their share of the model cache.

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "app.h"
#include "internal/providers/custom.h"
#include "internal/providers/custom_endpoint.h"
#include "internal/settings/keychain.h"

namespace calyra {
namespace {

using settings::CustomProvider;
using settings::CustomProviderEdit;
using settings::CustomProviderInfo;

// The built-in providers' labels, as the page shows them; an added provider may not take one.
constexpr std::array<std::string_view, 4> kBuiltInLabels = {"OpenCode Go", "OpenCode Zen", "Claude",
                                                            "DeepSeek"};

// Strips only spaces, tabs, CR and LF, and only at the two ends: "  My Server\n" becomes "My
// Server". A text of nothing but blanks becomes empty, which checkedEdit then refuses as a label.
std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool sameLabel(std::string_view a, std::string_view b) {
  return codec::keysMatch(a, b);
}

// The record handed to the page tells only whether a key is stored, not the key itself. The key
// store is asked on each call, and a lookup that fails counts as no key.
CustomProviderInfo infoOf(const CustomProvider& p) {
  return {p.ID,      p.Label,          p.Kind,
          p.BaseURL, p.AllowPlainHttp, settings::GetAPIKey(p.ID).has_value()};
}

// The edit's fields checked and tidied: a label, a known kind, a usable base URL.
Result<CustomProvider> checkedEdit(const CustomProviderEdit& edit) {
  CustomProvider p;
  // The identifier is taken over unchecked. SaveCustomProvider reads an empty one as a new
  // provider and looks any other up in the list.
  p.ID = edit.ID;
  p.Label = trimmed(edit.Label);
  if (p.Label.empty()) return fail("the provider needs a label");
  if (!providers::customKindFrom(edit.Kind)) return fail("unknown provider kind: " + edit.Kind);
  p.Kind = edit.Kind;
  Result<std::string> baseURL = providers::checkBaseURL(edit.BaseURL, edit.AllowPlainHttp);
  if (!baseURL) return std::unexpected(baseURL.error());
  // What is kept is the URL as checkBaseURL returned it, not the text that was typed.
  p.BaseURL = *baseURL;
  p.AllowPlainHttp = edit.AllowPlainHttp;
  return p;
}

// Saved providers (through customClient) and unsaved edits (through TestProviderConnection) both
// get their client here, so a test runs under the same checks as later use. The key may be empty.
Result<std::shared_ptr<providers::LLMProvider>> clientFor(const CustomProvider& p,
                                                          std::string key) {
  auto kind = providers::customKindFrom(p.Kind);
  if (!kind) return fail("unknown provider kind: " + p.Kind);
  // Checked again at every use: the file may have been edited by hand.
  Result<std::string> baseURL = providers::checkBaseURL(p.BaseURL, p.AllowPlainHttp);
  if (!baseURL) return std::unexpected(baseURL.error());
  return std::make_shared<providers::CustomClient>(*kind, p.Label, std::move(key), *baseURL);
}

}  // namespace

// Runs inside startupStores before started_ is set, so operations that call waitStarted find both
// the list and the notice in place.
void App::loadCustomProviders() {
  Result<std::vector<CustomProvider>> loaded = settings::LoadCustomProviders();
  if (!loaded) {
    // As with the settings file: nothing is loaded, and the file stays as it is until the user
    // adds, changes or removes a provider.
    std::lock_guard lock(customNoticeMutex_);
    customNotice_ = "Added providers could not be loaded from ~/.calyra/providers.json (" +
                    loaded.error().text() +
                    "). The file is left as it is; adding or changing a provider replaces it.";
  }
  // Stored after a failed load too, then as an empty list.
  custom_.store(std::make_shared<const std::vector<CustomProvider>>(
      loaded ? std::move(*loaded) : std::vector<CustomProvider>{}));
}

// Returns the list in effect at this moment. A later change swaps in another list and leaves this
// one untouched, so a caller holding the pointer keeps a consistent view. Before the first load
// the answer is an empty list, not null.
std::shared_ptr<const std::vector<CustomProvider>> App::customProviders() const {
  auto list = custom_.load();
  return list ? list : std::make_shared<const std::vector<CustomProvider>>();
}

std::optional<CustomProvider> App::findCustomProvider(const std::string& id) const {
  // An empty result sends callers such as GetProvider on to the built-in table.
  if (!settings::isCustomProviderId(id)) return std::nullopt;
  for (const CustomProvider& p : *customProviders())
    if (p.ID == id) return p;
  return std::nullopt;
}

Result<std::shared_ptr<providers::LLMProvider>> App::customClient(
    const CustomProvider& provider, std::optional<std::string> key) const {
  // No key and an empty key differ: without one the stored key is looked up, while an empty string
  // is used as given. ValidateProviderKey relies on this to test exactly what was typed.
  if (!key) {
    Result<std::string> stored = settings::GetAPIKey(provider.ID);
    key = stored ? *stored : std::string();
  }
  return clientFor(provider, std::move(*key));
}

std::vector<CustomProviderInfo> App::ListCustomProviders() {
  waitStarted();
  std::vector<CustomProviderInfo> out;
  for (const CustomProvider& p : *customProviders()) out.push_back(infoOf(p));
  return out;
}

Result<CustomProviderInfo> App::SaveCustomProvider(CustomProviderEdit edit) {
  waitStarted();
  // Held from reading the list to publishing the new one; otherwise two changes at once could each
  // start from the same list and one would be lost.
  std::lock_guard lock(customChangeMutex_);
  Result<CustomProvider> checked = checkedEdit(edit);
  if (!checked) return std::unexpected(checked.error());
  CustomProvider provider = std::move(*checked);

  // Work happens on a copy, so each early return below leaves the list in effect as it was.
  std::vector<CustomProvider> list = *customProviders();
  for (std::string_view builtIn : kBuiltInLabels)
    if (sameLabel(builtIn, provider.Label))
      return fail("a provider named \"" + provider.Label + "\" already exists");
  // A changed provider skips its own entry and can therefore keep its label.
  for (const CustomProvider& other : list)
    if (other.ID != provider.ID && sameLabel(other.Label, provider.Label))
      return fail("a provider named \"" + provider.Label + "\" already exists");

  // Noted before the identifier is filled in, since the undo step after a failed save still needs
  // to know.
  const bool added = provider.ID.empty();
  if (added) {
    Result<std::string> id = settings::newCustomProviderId();
    if (!id) return std::unexpected(id.error());
    provider.ID = *id;
    list.push_back(provider);
  } else {
    auto it = std::ranges::find(list, provider.ID, &CustomProvider::ID);
    if (it == list.end()) return fail("unknown provider: " + provider.ID);
    *it = provider;
  }

  // The key first: a provider is never listed with a key that failed to be stored.
  if (!edit.APIKey.empty()) {
    if (Status stored = settings::SetAPIKey(provider.ID, edit.APIKey); !stored)
      return std::unexpected(stored.error());
  } else if (edit.ClearKey) {
    // Reached only when no key was typed, so a typed key wins over ClearKey. With neither, the
    // stored key stays untouched.
    if (Status cleared = settings::DeleteAPIKey(provider.ID); !cleared)
      return std::unexpected(cleared.error());
  }
  if (Status saved = settings::SaveCustomProviders(list); !saved) {
    // The new identifier never reached the file, so its key would belong to no provider. The
    // result is ignored so that the caller gets the save error.
    if (added && !edit.APIKey.empty()) (void)settings::DeleteAPIKey(provider.ID);
    return std::unexpected(saved.error());
  }
  // Published only once the file is written.
  custom_.store(std::make_shared<const std::vector<CustomProvider>>(std::move(list)));
  return infoOf(provider);
}

Status App::RemoveCustomProvider(std::string id) {
  waitStarted();
  std::lock_guard lock(customChangeMutex_);
  std::vector<CustomProvider> list = *customProviders();
  auto it = std::ranges::find(list, id, &CustomProvider::ID);
  if (it == list.end()) return fail("unknown provider: " + id);
  list.erase(it);
  // The file comes first: if writing fails, the list in effect and the key both stay.
  if (Status saved = settings::SaveCustomProviders(list); !saved) return saved;
  custom_.store(std::make_shared<const std::vector<CustomProvider>>(std::move(list)));
  // The key goes with the provider; a key left behind would be a secret nobody can see.
  return settings::DeleteAPIKey(id);
}

Result<std::vector<providers::Model>> App::TestProviderConnection(CustomProviderEdit edit) {
  waitStarted();
  Result<CustomProvider> checked = checkedEdit(edit);
  if (!checked) return std::unexpected(checked.error());
  std::string key = edit.APIKey;
  // For a provider already saved, an empty key field means the stored key, unless the edit asks to
  // clear it. The test then uses the key that saving the same edit would leave.
  if (key.empty() && !edit.ClearKey && findCustomProvider(edit.ID)) {
    if (Result<std::string> stored = settings::GetAPIKey(edit.ID)) key = *stored;
  }
  auto client = clientFor(*checked, std::move(key));
  if (!client) return std::unexpected(client.error());
  return (*client)->ListModels(ctx_);
}

Result<std::vector<providers::Model>> App::SyncProviderModels(std::string provider) {
  waitStarted();
  Result<std::vector<providers::Model>> models = ListProviderModels(provider);
  if (!models) return models;
  if (!store_) return fail("history: store is not open");
  // A row that cannot be written is passed over, and the caller still gets the full list.
  for (const providers::Model& m : *models)
    (void)store_->UpsertProviderModel(provider, m.ID, m.DisplayName);
  return models;
}

std::string App::TakeCustomProvidersNotice() {
  waitStarted();
  std::lock_guard lock(customNoticeMutex_);
  // Read and cleared under one lock, so of two calls at once only one gets the text.
  return std::exchange(customNotice_, std::string());
}

void App::refreshCustomProviderModels() {
  // As for the built-in providers, failures are skipped and the cached rows stay.
  for (const CustomProvider& p : *customProviders()) {
    // No key is passed, so the stored one is used. A provider that fails here or below does not
    // keep the next from its turn.
    auto client = customClient(p);
    if (!client) continue;
    Result<std::vector<providers::Model>> models = (*client)->ListModels(ctx_);
    if (!models || !store_) continue;
    for (const providers::Model& m : *models)
      (void)store_->UpsertProviderModel(p.ID, m.ID, m.DisplayName);
  }
}

}  // namespace calyra
