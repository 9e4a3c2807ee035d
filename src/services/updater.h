#pragma once
// The update service. This system has no update source, so every check finds nothing:
// no update is ever described, downloaded or announced. The service keeps its place and
// its methods so that callers get consistent answers, and runs its check loop (10 s
// after start, then every 6 hours) in release builds.

#include <shared_mutex>
#include <string>
#include <thread>

#include "core/json.h"
#include "core/page_methods.h"
#include "core/service.h"

namespace kx {

class UpdaterService final : public Service {
 public:
  // `version` is the build's version string; "dev" builds run no check loop.
  explicit UpdaterService(std::string version);

  static constexpr std::string_view kPageName = "UpdaterService";
  [[nodiscard]] std::string name() const override { return std::string(kPageName); }
  // What the page may call, with the member function answering each (core/page_methods.h).
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"GetCurrentVersion", &UpdaterService::GetCurrentVersion},
                      PageMethod{"GetState", &UpdaterService::GetState},
                      PageMethod{"GetUpdateInfo", &UpdaterService::GetUpdateInfo},
                      PageMethod{"GetLastError", &UpdaterService::GetLastError},
                      PageMethod{"CheckForUpdate", &UpdaterService::CheckForUpdate},
                      PageMethod{"DownloadAndApply", &UpdaterService::DownloadAndApply}};
  }
  void bindMethods(MethodTable& methods) override;
  Result<void> startup() override;
  // Ends the loop at once, also while it waits for its first check.
  void shutdown() override;

  Result<std::string> GetCurrentVersion();
  Result<std::string> GetState();
  Result<OrderedJson> GetUpdateInfo();  // always null
  Result<std::string> GetLastError();
  Result<OrderedJson> CheckForUpdate();  // null: there is never an update to describe
  Result<void> DownloadAndApply();

  [[nodiscard]] bool loopRunning();

 private:
  void loop(std::stop_token stop);

  const std::string version_;
  std::shared_mutex mutex_;  // guards the fields below
  std::string state_ = "idle";
  std::string lastError_;
  std::jthread loop_;
};

}  // namespace kx
