#include "internal/settings/keychain.h"

#include <libsecret/secret.h>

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
  GErrorPtr error;
  SecretValuePtr value(secret_password_lookup_binary_sync(
      &kSchema, nullptr, error.out(), "service", kService, "account", account.c_str(), nullptr));
  if (error) return fail(toError(error));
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
  GErrorPtr error;
  if (!secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                         value.get(), nullptr, error.out(), "service", kService,
                                         "account", provider.c_str(), nullptr))
    return fail(error ? toError(error) : Error("the credential store refused the key"));
  return {};
}

Status DeleteAPIKey(const std::string& provider) {
  if (auto ok = checkAccount(provider); !ok) return ok;
  GErrorPtr error;
  // False with no error only means there was nothing to remove.
  (void)secret_password_clear_sync(&kSchema, nullptr, error.out(), "service", kService, "account",
                                   provider.c_str(), nullptr);
  if (error) return fail(toError(error));
  return {};
}

}  // namespace calyra::settings
