#include "internal/settings/keychain.h"

#include <libsecret/secret.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "internal/handles/gerror.h"
#include "internal/handles/unique_handle.h"

namespace calyra::settings {

namespace {

constexpr const char* kService = "com.calyra.app";

// Entries are found by their two attributes alone.
const SecretSchema kSchema = {
    "com.calyra.app.ApiKey",
    SECRET_SCHEMA_NONE,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// How long one request may take. A Secret Service that is missing answers at once; one that
// hangs (a stuck daemon, a locked collection waiting on an unlock prompt nobody can answer) is
// given up on, so no call waits on it for longer.
constexpr std::chrono::milliseconds kAnswerLimit{1500};

// Cancels a request that has not finished within kAnswerLimit: libsecret dismisses a pending
// prompt when its call is cancelled, so nothing is left waiting behind it. Lives on the stack of
// the calling thread, around one request.
class Deadline {
 public:
  Deadline() : cancellable_(g_cancellable_new()) {
    timer_ = std::jthread([this](std::stop_token stop) {
      std::mutex mutex;
      std::unique_lock lock(mutex);
      std::condition_variable_any never;
      if (!never.wait_for(lock, stop, kAnswerLimit, [] { return false; }) &&
          !stop.stop_requested()) {
        expired_ = true;
        g_cancellable_cancel(cancellable_.get());
      }
    });
  }
  ~Deadline() {
    timer_.request_stop();
    timer_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }
  // Read once the request has returned (the timer thread has then been joined or is idle).
  bool expired() const { return expired_; }

 private:
  UniqueHandle<GCancellable*, g_object_unref> cancellable_;
  std::atomic<bool> expired_{false};
  std::jthread timer_;
};

// Errors of reaching the Secret Service at all, as opposed to errors it answered with.
bool unreachable(const GError* error) {
  if (error->domain == G_IO_ERROR) return true;
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_NOT_SUPPORTED:
      return true;
    default:
      return false;
  }
}

// The store's error; a store that cannot be reached, or did not answer in time, reads
// "no keyring available: <cause>".
Error keyringError(const GErrorPtr& error, const Deadline& deadline) {
  if (deadline.expired())
    return Error("no keyring available: the Secret Service did not answer in time");
  if (error.get()->domain == G_DBUS_ERROR) g_dbus_error_strip_remote_error(error.get());
  const Error cause = toError(error);
  if (unreachable(error.get())) return Error("no keyring available", cause);
  return cause;
}

using SecretValuePtr = UniqueHandle<SecretValue*, secret_value_unref>;

// Attribute values travel as D-Bus strings and C strings: a NUL byte would cut the account
// short and address another provider's entry.
Status checkAccount(const std::string& account) {
  if (account.find('\0') != std::string::npos ||
      !g_utf8_validate(account.data(), static_cast<gssize>(account.size()), nullptr))
    return fail("invalid account name");
  return {};
}

Result<std::string> lookup(const std::string& account) {
  if (auto ok = checkAccount(account); !ok) return fail(ok.error());
  Deadline deadline;
  GErrorPtr error;
  SecretValuePtr value(secret_password_lookup_binary_sync(&kSchema, deadline.cancellable(),
                                                          error.out(), "service", kService,
                                                          "account", account.c_str(), nullptr));
  if (error) return fail(keyringError(error, deadline));
  if (!value) return fail("secret not found in keyring");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::string(bytes ? bytes : "", bytes ? length : 0);
}

}  // namespace

Result<std::string> GetAPIKey(const std::string& provider) {
  auto key = lookup(provider);
  if (!key) return fail("keychain: no key for " + provider, key.error());
  return key;
}

Status SetAPIKey(const std::string& provider, const std::string& key) {
  if (auto ok = checkAccount(provider); !ok) return ok;
  // The binary form stores the key's exact bytes, whatever they are.
  SecretValuePtr value(secret_value_new(key.data(), static_cast<gssize>(key.size()), "text/plain"));
  const std::string label = "Calyra API key (" + provider + ")";
  Deadline deadline;
  GErrorPtr error;
  if (!secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                         value.get(), deadline.cancellable(), error.out(),
                                         "service", kService, "account", provider.c_str(), nullptr))
    return fail(error ? keyringError(error, deadline)
                      : Error("the credential store refused the key"));
  return {};
}

Status DeleteAPIKey(const std::string& provider) {
  if (auto ok = checkAccount(provider); !ok) return ok;
  Deadline deadline;
  GErrorPtr error;
  // False with no error only means there was nothing to remove.
  (void)secret_password_clear_sync(&kSchema, deadline.cancellable(), error.out(), "service",
                                   kService, "account", provider.c_str(), nullptr);
  if (error) return fail(keyringError(error, deadline));
  return {};
}

}  // namespace calyra::settings
