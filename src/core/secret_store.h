#pragma once
// Where the web-service API keys live: the desktop's secret store, reached by account
// name ("google", "runway"). Implementations must be safe to call from several threads.
// No message they return may carry a secret.

#include <string>

#include "core/result.h"

namespace kx {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Removing an account that holds nothing succeeds.
  virtual Result<void> Delete(const std::string& account) = 0;
  virtual Result<bool> Exists(const std::string& account) = 0;
  // An account that holds nothing is an error.
  virtual Result<std::string> Get(const std::string& account) = 0;
  virtual Result<void> Set(const std::string& account, const std::string& secret) = 0;
};

}  // namespace kx
