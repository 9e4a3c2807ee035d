#pragma once
// The user's preferences (one JSON file in the data directory) and the two web-service
// API keys (the desktop's secret store, accounts "google" and "runway").
//
// No key ever leaves through a page-callable result, a log line or the file: the page
// can only set keys and ask whether they are set; the Google and Runway services read
// them through googleAPIKey() and runwayAPIKey(), which are not bound for the page.
//
// A key an older release left in the file moves into the secret store at start (a key
// already there wins) and leaves the file; when the store cannot be reached the key stays
// in the file, logged and never lost, and moves at a later start. The store itself
// (host/secret_service_store.h) connects on the first key operation, so a desktop without
// a Secret Service starts and runs every local feature. The file's format lives in
// preferences_file.h. The key tests run a private D-Bus and gnome-keyring per test process
// (tests/support/keyring_session.h), so they need no desktop.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "core/page_methods.h"
#include "core/secret_store.h"
#include "core/service.h"
#include "services/fileaccess/manager.h"
#include "services/preferences_file.h"

namespace kx {

class PreferencesService final : public Service {
 public:
  // Nothing is read and the secret store is not touched until start-up and the first
  // key operation respectively.
  PreferencesService(fileaccess::Manager& files, std::shared_ptr<SecretStore> secrets);

  static constexpr std::string_view kPageName = "PreferencesService";
  [[nodiscard]] std::string name() const override { return std::string(kPageName); }
  // What the page may call, with the member function answering each (core/page_methods.h).
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"SetAPIKey", &PreferencesService::SetAPIKey},
                      PageMethod{"HasAPIKey", &PreferencesService::HasAPIKey},
                      PageMethod{"SetRunwayAPIKey", &PreferencesService::SetRunwayAPIKey},
                      PageMethod{"HasRunwayAPIKey", &PreferencesService::HasRunwayAPIKey},
                      PageMethod{"GetOmniSettings", &PreferencesService::GetOmniSettings},
                      PageMethod{"SetOmniSettings", &PreferencesService::SetOmniSettings},
                      PageMethod{"GetVersion", &PreferencesService::GetVersion},
                      PageMethod{"GetPreferences", &PreferencesService::GetPreferences},
                      PageMethod{"SavePreferences", &PreferencesService::SavePreferences},
                      PageMethod{"AddRecentFile", &PreferencesService::AddRecentFile}};
  }
  void bindMethods(MethodTable& methods) override;
  // Loads the file, then moves keys that an older release left in it into the store.
  Result<void> startup() override;
  void shutdown() override;

  // Results that cannot fail are still Result<>: the method table binds only those.
  Result<void> SetAPIKey(const std::string& key);
  Result<bool> HasAPIKey();
  Result<void> SetRunwayAPIKey(const std::string& key);
  Result<bool> HasRunwayAPIKey();
  Result<OmniSettings> GetOmniSettings();
  Result<void> SetOmniSettings(OmniSettings settings);
  Result<std::string> GetVersion();

  Result<Preferences> GetPreferences();
  Result<void> SavePreferences(Preferences prefs);
  // Failures are logged, never returned.
  Result<void> AddRecentFile(const std::string& path);

  // The template render folder the user chose, empty when none; set only through the
  // template service's folder chooser, which the page cannot bypass.
  std::string renderOutputDir();
  Result<void> setRenderOutputDir(std::string folder);

  // The window's size when it last closed (the defaults before it ever did), and the size to
  // remember now; a failed save is logged.
  struct WindowSize {
    int width, height;
  };
  WindowSize windowSize();
  void rememberWindowSize(WindowSize size);

  // Empty when no key is stored or the store cannot be reached.
  std::string googleAPIKey();
  std::string runwayAPIKey();

  [[nodiscard]] const std::string& filePath() const { return path_; }

 private:
  Result<void> load();
  void moveKeysIntoStore();
  Result<void> setKey(const char* account, const std::string& key);
  bool hasKey(const char* account);
  std::string key(const char* account);
  Result<void> save();

  fileaccess::Manager& files_;
  std::shared_ptr<SecretStore> secrets_;
  std::string path_;
  std::shared_mutex mutex_;  // guards prefs_
  Preferences prefs_;
  std::mutex saveMutex_;  // one file write at a time, each of the newest record
};

}  // namespace kx
