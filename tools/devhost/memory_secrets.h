#pragma once
// A secret store that lives and dies with the process: the devhost's --memory-secrets, so
// browser tests and page work need no desktop keyring. Never used by the app.

#include <map>
#include <mutex>
#include <string>

#include "core/secret_store.h"

namespace kx::devhost {

class MemorySecretStore final : public SecretStore {
 public:
  Result<void> Delete(const std::string& account) override;
  Result<bool> Exists(const std::string& account) override;
  Result<std::string> Get(const std::string& account) override;
  Result<void> Set(const std::string& account, const std::string& secret) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
};

}  // namespace kx::devhost
