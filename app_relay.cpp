// The relay between the page and the model providers: choosing a client by provider
// identifier, chats (whole and streamed, the pieces emitted as events), key checks, model
// lists, and the periodic refresh of the model cache.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string_view>

#include "app.h"
#include "internal/providers/claude.h"
#include "internal/providers/deepseek.h"
#include "internal/providers/identity.h"
#include "internal/providers/opencode.h"
#include "internal/providers/refresh_schedule.h"
#include "internal/settings/keychain.h"

namespace calyra {
namespace {

constexpr std::chrono::seconds kRefreshPeriod{900};

}  // namespace

EndpointTable fixedEndpoints() {
  EndpointTable table;
  for (const providers::BuiltInProvider& provider : providers::builtInProviders())
    table.emplace(provider.id, provider.endpoint);
  return table;
}

std::shared_ptr<providers::LLMProvider> App::makeClient(const std::string& provider,
                                                        const std::string& key) const {
  const providers::BuiltInProvider* builtIn = providers::findBuiltInProvider(provider);
  if (!builtIn) return nullptr;
  auto endpoint = endpoints_.find(provider);
  if (endpoint == endpoints_.end()) return nullptr;
  switch (builtIn->kind) {
    case providers::ClientKind::OpenCode:
      return providers::NewOpenCodeProvider(key, endpoint->second);
    case providers::ClientKind::Claude:
      return providers::NewClaudeProvider(key, endpoint->second);
    case providers::ClientKind::DeepSeek:
      return providers::NewDeepSeekProvider(key, endpoint->second);
  }
  return nullptr;
}

Result<std::shared_ptr<providers::LLMProvider>> App::GetProvider(std::string provider) {
  // An added provider's key is optional: local servers often take none.
  if (auto custom = findCustomProvider(provider)) return customClient(*custom);
  // The key comes first: an unknown identifier without a key reports the missing key.
  Result<std::string> key = settings::GetAPIKey(provider);
  if (!key) return fail("no API key for " + provider, key.error());
  std::shared_ptr<providers::LLMProvider> client = makeClient(provider, *key);
  if (!client) return fail("unknown provider: " + provider);
  return client;
}

Result<providers::ChatResponse> App::SendMessage(std::string provider, std::string model,
                                                 std::vector<providers::Message> messages) {
  waitStarted();
  auto client = GetProvider(provider);
  if (!client) return std::unexpected(client.error());
  return (*client)->Chat(ctx_, model, messages);
}

Status App::SendMessageStream(std::string provider, std::string model,
                              std::vector<providers::Message> messages) {
  // Registered before anything else, so a CancelStream that follows the call at once finds it.
  std::stop_source cancel;
  std::uint64_t number = 0;
  {
    std::lock_guard lock(streamsMutex_);
    number = nextStream_++;
    streams_.emplace(number, cancel);
  }
  struct Unregister {
    App& app;
    std::uint64_t number;
    ~Unregister() {
      std::lock_guard lock(app.streamsMutex_);
      app.streams_.erase(number);
    }
  } unregister{*this, number};

  waitStarted();
  auto client = GetProvider(provider);
  if (!client) return std::unexpected(client.error());

  // The stream's own context stops on CancelStream and whenever the application context stops.
  const Context& app = ctx_;
  std::stop_callback forward(app.stop(), [cancel]() mutable { cancel.request_stop(); });
  const Context ctx(cancel.get_token(), [&app](const std::string& name, codec::Json items) {
    app.emit(name, std::move(items));
  });
  // Each piece leaves as its own event before the next is read, so all of them reach the
  // page before this call's result does.
  const std::string event = "stream-chunk";
  Status streamed = (*client)->ChatStream(ctx, model, messages,
                                          [&app, &event](const std::string& piece) -> Status {
                                            app.emitText(event, piece);
                                            return {};
                                          });
  // Stopped by CancelStream: what came so far is the whole answer.
  if (!streamed && cancel.stop_requested() && !app.stopRequested()) return {};
  return streamed;
}

Status App::CancelStream() {
  std::lock_guard lock(streamsMutex_);
  for (auto& [number, stop] : streams_) stop.request_stop();
  return {};
}

Status App::ValidateProviderKey(std::string provider, std::string key) {
  waitStarted();
  if (auto custom = findCustomProvider(provider)) {
    auto client = customClient(*custom, key);
    if (!client) return std::unexpected(client.error());
    return (*client)->ValidateKey(ctx_);
  }
  std::shared_ptr<providers::LLMProvider> client = makeClient(provider, key);
  if (!client) return fail("unknown provider: " + provider);
  return client->ValidateKey(ctx_);
}

Result<std::vector<providers::Model>> App::ListProviderModels(std::string provider) {
  waitStarted();
  if (auto custom = findCustomProvider(provider)) {
    auto client = customClient(*custom);
    if (!client) return std::unexpected(client.error());
    return (*client)->ListModels(ctx_);
  }
  Result<std::string> key = settings::GetAPIKey(provider);
  const std::string usable = key ? *key : std::string();
  std::shared_ptr<providers::LLMProvider> client;
  const providers::BuiltInProvider* builtIn = providers::findBuiltInProvider(provider);
  if (builtIn && builtIn->kind != providers::ClientKind::OpenCode) {
    // Both answer without a key: Claude falls back to its built-in list, DeepSeek has only that.
    client = makeClient(provider, usable);
  } else if (!key) {
    return fail("no API key for " + provider);
  } else {
    client = makeClient(provider, usable);
  }
  if (!client) return fail("unknown provider: " + provider);
  return client->ListModels(ctx_);
}

void App::startModelSync() {
  refreshProviderModels();
  modelSync_ = std::jthread([this](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    auto tick = std::chrono::steady_clock::now() + kRefreshPeriod;
    for (;;) {
      {
        std::unique_lock lock(mutex);
        // Wakes at the tick, or at once when the App is being destroyed.
        wake.wait_until(lock, stop, tick, [] { return false; });
      }
      if (stop.stop_requested()) return;
      refreshProviderModels();
      tick = providers::nextRefreshTick(tick, std::chrono::steady_clock::now(), kRefreshPeriod);
    }
  });
}

void App::refreshProviderModels() {
  // Failures are skipped: the provider's cached rows stay as they were.
  for (const providers::BuiltInProvider& builtIn : providers::builtInProviders()) {
    const std::string provider(builtIn.id);
    Result<std::string> key = settings::GetAPIKey(provider);
    std::shared_ptr<providers::LLMProvider> client =
        makeClient(provider, key ? *key : std::string());
    if (!client) continue;
    Result<std::vector<providers::Model>> models = client->ListModels(ctx_);
    if (!models || !store_) continue;
    // Rows are only added or replaced: a model no longer listed keeps its row.
    for (const providers::Model& m : *models)
      (void)store_->UpsertProviderModel(provider, m.ID, m.DisplayName);
  }
  refreshCustomProviderModels();
}

}  // namespace calyra
