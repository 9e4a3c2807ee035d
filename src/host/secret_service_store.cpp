#include "host/secret_service_store.h"

#include <libsecret/secret.h>

#include "core/text.h"

namespace kx {
namespace {

const SecretSchema kSchema = {
    "app.kadrilux.APIKey",
    SECRET_SCHEMA_NONE,
    {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// D-Bus errors arrive as "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: text";
// the reader needs only the text.
std::string describe(GError* error) {
  if (!error) return "unknown error";
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message;
  g_error_free(error);
  return text;
}

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using OwnedValue = std::unique_ptr<SecretValue, SecretValueUnref>;

}  // namespace

struct SecretServiceStore::Session {
  SecretService* service = nullptr;
  ~Session() { g_object_unref(service); }
};

SecretServiceStore::SecretServiceStore() = default;
SecretServiceStore::~SecretServiceStore() = default;

Result<SecretServiceStore::Session*> SecretServiceStore::session() {
  if (session_) return session_.get();
  // An instance of our own rather than libsecret's shared one, so that dropping it after
  // a failure really reconnects. Opening a transfer session proves that a Secret Service
  // answers, and keeps secrets encrypted on the bus.
  GError* error = nullptr;
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return failf("secret store unavailable: {}", describe(error));
  session_ = std::make_unique<Session>();
  session_->service = service;
  return session_.get();
}

template <typename Op>
auto SecretServiceStore::call(const char* verb, const std::string& account, Op&& op) {
  using Value = std::invoke_result_t<Op, SecretService*, GHashTable*, GError**>;
  std::lock_guard lock(mutex_);
  auto session = this->session();
  if (!session) return Result<Value>(std::unexpected(session.error()));
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  GError* error = nullptr;
  Value value = op((*session)->service, attributes, &error);
  g_hash_table_unref(attributes);
  if (error) {
    // The keyring may have restarted under a live bus; the next operation reconnects.
    session_.reset();
    return Result<Value>(failf("secret store: {} {}: {}", verb, quote(account), describe(error)));
  }
  return Result<Value>(std::move(value));
}

Result<void> SecretServiceStore::Delete(const std::string& account) {
  // FALSE without an error means nothing matched, which is what a delete asks for.
  auto cleared = call("delete", account, [](SecretService* service, GHashTable* attributes, GError** error) {
    return secret_service_clear_sync(service, &kSchema, attributes, nullptr, error);
  });
  if (!cleared) return std::unexpected(cleared.error());
  return {};
}

Result<bool> SecretServiceStore::Exists(const std::string& account) {
  return call("look up", account, [](SecretService* service, GHashTable* attributes, GError** error) {
    // Locked items count: the key is there even while the keyring is locked.
    GList* items = secret_service_search_sync(service, &kSchema, attributes, SECRET_SEARCH_ALL, nullptr, error);
    bool found = items != nullptr;
    g_list_free_full(items, g_object_unref);
    return found;
  });
}

Result<std::string> SecretServiceStore::Get(const std::string& account) {
  auto value = call("read", account, [](SecretService* service, GHashTable* attributes, GError** error) {
    return OwnedValue(secret_service_lookup_sync(service, &kSchema, attributes, nullptr, error));
  });
  if (!value) return std::unexpected(value.error());
  if (!*value) return failf("secret store: nothing stored for {}", quote(account));
  gsize length = 0;
  const gchar* bytes = secret_value_get(value->get(), &length);
  return std::string(bytes, length);
}

Result<void> SecretServiceStore::Set(const std::string& account, const std::string& secret) {
  std::string label = fmt::format("Kadrilux API key ({})", account);
  auto stored = call("save", account, [&](SecretService* service, GHashTable* attributes, GError** error) {
    OwnedValue value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    // An item with the same account is replaced, not duplicated.
    return secret_service_store_sync(service, &kSchema, attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                     value.get(), nullptr, error);
  });
  if (!stored) return std::unexpected(stored.error());
  return {};
}

}  // namespace kx
