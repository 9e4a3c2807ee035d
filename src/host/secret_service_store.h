#pragma once
// The API keys in the desktop's Secret Service (gnome-keyring, KWallet) through libsecret,
// one item per account under our own schema in the default collection.
//
// The service is reached on the first key operation, not at construction: keys serve only
// the web features, so a desktop without a Secret Service must still start and run every
// local feature. Until a service answers, each operation fails with
// "secret store unavailable: ..." and the next one tries again.

#include <memory>
#include <mutex>
#include <string>

#include "core/secret_store.h"

namespace kx {

class SecretServiceStore final : public SecretStore {
 public:
  SecretServiceStore();
  ~SecretServiceStore() override;
  SecretServiceStore(const SecretServiceStore&) = delete;
  SecretServiceStore& operator=(const SecretServiceStore&) = delete;

  Result<void> Delete(const std::string& account) override;
  Result<bool> Exists(const std::string& account) override;
  Result<std::string> Get(const std::string& account) override;
  Result<void> Set(const std::string& account, const std::string& secret) override;

 private:
  struct Session;
  // Under mutex_: the open session, opening one when there is none.
  Result<Session*> session();
  // Runs one libsecret call with the account's attributes on the open session.
  template <typename Op>
  auto call(const char* verb, const std::string& account, Op&& op);

  std::mutex mutex_;
  std::unique_ptr<Session> session_;
};

}  // namespace kx
