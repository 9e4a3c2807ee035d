/*
 * Keeps the secrets in a map by account, with the mutex held through each call.
 */
#include "memory_secrets.h"

namespace kx::devhost {

// Succeeds for an unknown account too.
Result<void> MemorySecretStore::Delete(const std::string& account) {
  std::lock_guard lock(mutex_);
  secrets_.erase(account);
  return {};
}

Result<bool> MemorySecretStore::Exists(const std::string& account) {
  std::lock_guard lock(mutex_);
  return secrets_.contains(account);
}

Result<std::string> MemorySecretStore::Get(const std::string& account) {
  std::lock_guard lock(mutex_);
  auto it = secrets_.find(account);
  // A missing account is an error, while a stored empty secret is returned as a value.
  if (it == secrets_.end()) return failf("no secret stored for {}", account);
  return it->second;
}

Result<void> MemorySecretStore::Set(const std::string& account, const std::string& secret) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier secret of the same account.
  secrets_[account] = secret;
  return {};
}

}  // namespace kx::devhost
