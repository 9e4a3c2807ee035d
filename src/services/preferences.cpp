#include "services/preferences.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/key_redaction.h"
#include "core/log.h"
#include "core/version.h"

namespace kx {
namespace {

constexpr const char* kGoogle = "google";
constexpr const char* kRunway = "runway";
constexpr size_t kMaxRecentFiles = 20;

}  // namespace

PreferencesService::PreferencesService(fileaccess::Manager& files, std::shared_ptr<SecretStore> secrets)
    : files_(files),
      secrets_(std::move(secrets)),
      path_((std::filesystem::path(files.dataDir()) / "preferences.json").string()) {}

void PreferencesService::bindMethods(MethodTable& methods) { bindPageMethods(methods, this); }


// The secret store is not opened here: keys serve only the web features, so a desktop
// without a Secret Service still starts, and the key operations report why they fail.
Result<void> PreferencesService::startup() {
  TRY_VOID(load());
  moveKeysIntoStore();
  return {};
}

void PreferencesService::shutdown() {
  if (auto saved = save(); !saved) log::linef("[Prefs] Failed to save preferences: {}", saved.error().message);
}

Result<void> PreferencesService::load() {
  std::unique_lock lock(mutex_);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto loaded = TRY(loadPreferencesFile(path_, prefs_, std::chrono::duration_cast<std::chrono::seconds>(now).count()));
  switch (loaded.outcome) {
    case LoadedPreferences::Outcome::Missing:
      log::line("[Prefs] No preferences file found, using defaults");
      break;
    case LoadedPreferences::Outcome::Unparseable:
      log::linef("[Prefs] Failed to parse preferences: {}", loaded.problem);
      if (!loaded.keptAs.empty()) log::linef("[Prefs] Kept the unreadable file as {}", loaded.keptAs);
      break;
    case LoadedPreferences::Outcome::Loaded:
      log::linef("[Prefs] Loaded preferences from {}", path_);
      break;
  }
  return {};
}

void PreferencesService::moveKeysIntoStore() {
  struct Legacy {
    const char* account;
    std::string Preferences::*field;
  };
  bool moved = false;
  for (Legacy legacy : {Legacy{kGoogle, &Preferences::googleApiKey}, Legacy{kRunway, &Preferences::runwayApiKey}}) {
    std::string key;
    {
      std::shared_lock lock(mutex_);
      key = prefs_.*legacy.field;
    }
    if (key.empty()) continue;
    keys::remember(key);
    // A key already in the store wins over the file's.
    auto stored = secrets_->Exists(legacy.account);
    Result<void> placed = stored ? (*stored ? Result<void>{} : secrets_->Set(legacy.account, key))
                                 : Result<void>(std::unexpected(stored.error()));
    if (!placed) {
      // Keeping the key in the file loses nothing and lets the app start; the move is
      // tried again at the next start.
      log::linef("[Prefs] migrate {} API key: {}; it stays in the preferences file for now", legacy.account,
                 placed.error().message);
      continue;
    }
    std::unique_lock lock(mutex_);
    (prefs_.*legacy.field).clear();
    moved = true;
  }
  // A data directory that cannot be written must not keep the app from starting; the
  // moved key then leaves the file at the next save that succeeds.
  if (auto saved = moved ? save() : Result<void>{}; !saved) {
    log::linef("[Prefs] Failed to save preferences: {}", saved.error().message);
  }
}

// Every key this process reads or sets is remembered for redaction: a provider may echo
// it in any text it sends back.
Result<void> PreferencesService::setKey(const char* account, const std::string& key) {
  keys::remember(key);
  return key.empty() ? secrets_->Delete(account) : secrets_->Set(account, key);
}

bool PreferencesService::hasKey(const char* account) {
  auto exists = secrets_->Exists(account);
  return exists && *exists;
}

std::string PreferencesService::key(const char* account) {
  std::string key = secrets_->Get(account).value_or("");
  keys::remember(key);
  return key;
}

Result<void> PreferencesService::SetAPIKey(const std::string& key) { return setKey(kGoogle, key); }
Result<bool> PreferencesService::HasAPIKey() { return hasKey(kGoogle); }
Result<void> PreferencesService::SetRunwayAPIKey(const std::string& key) { return setKey(kRunway, key); }
Result<bool> PreferencesService::HasRunwayAPIKey() { return hasKey(kRunway); }
std::string PreferencesService::googleAPIKey() { return key(kGoogle); }
std::string PreferencesService::runwayAPIKey() { return key(kRunway); }

Result<OmniSettings> PreferencesService::GetOmniSettings() {
  OmniSettings settings;
  {
    std::shared_lock lock(mutex_);
    settings = prefs_.omni;
  }
  // Defaults for the caller only; the record keeps what was stored.
  if (settings.defaultAspectRatio.empty()) settings.defaultAspectRatio = "9:16";
  if (settings.defaultDuration < 1 || settings.defaultDuration > 10) settings.defaultDuration = 10;
  return settings;
}

Result<void> PreferencesService::SetOmniSettings(OmniSettings settings) {
  for (const auto* path : {&settings.avatarRefImagePath, &settings.avatarRefAudioPath}) {
    if (!path->empty()) TRY_VOID(files_.RememberFile(*path));
  }
  {
    std::unique_lock lock(mutex_);
    prefs_.omni = std::move(settings);
  }
  return save();
}

Result<std::string> PreferencesService::GetVersion() { return versionString(); }

Result<Preferences> PreferencesService::GetPreferences() {
  std::shared_lock lock(mutex_);
  Preferences copy = prefs_;
  copy.googleApiKey.clear();
  copy.runwayApiKey.clear();
  return copy;
}

Result<void> PreferencesService::SavePreferences(Preferences prefs) {
  if (!prefs.lastExportDir.empty()) TRY_VOID(files_.EnsureDirectory(prefs.lastExportDir));
  for (const auto& recent : prefs.recentFiles.value_or(std::vector<std::string>{})) {
    if (!recent.empty()) TRY_VOID(files_.EnsureFile(recent));
  }
  for (const auto* path : {&prefs.omni.avatarRefImagePath, &prefs.omni.avatarRefAudioPath}) {
    if (!path->empty()) TRY_VOID(files_.EnsureFile(*path));
  }
  {
    std::unique_lock lock(mutex_);
    // Keys never come in this way. A key that an older release left in the file and
    // that could not yet move into the store stays where it is rather than being lost.
    prefs.googleApiKey = prefs_.googleApiKey;
    prefs.runwayApiKey = prefs_.runwayApiKey;
    // Chosen in a folder dialog only, so a page's record cannot point renders elsewhere.
    prefs.renderOutputDir = prefs_.renderOutputDir;
    prefs_ = std::move(prefs);
  }
  return save();
}

std::string PreferencesService::renderOutputDir() {
  std::shared_lock lock(mutex_);
  return prefs_.renderOutputDir;
}

Result<void> PreferencesService::setRenderOutputDir(std::string folder) {
  if (!folder.empty()) TRY_VOID(files_.EnsureDirectory(folder));
  {
    std::unique_lock lock(mutex_);
    prefs_.renderOutputDir = std::move(folder);
  }
  return save();
}

PreferencesService::WindowSize PreferencesService::windowSize() {
  std::shared_lock lock(mutex_);
  // A file edited by hand may hold anything; the window's own limits apply to the rest.
  auto side = [](long long stored, int fallback) { return stored > 0 && stored <= 16384 ? int(stored) : fallback; };
  return {side(prefs_.windowWidth, 1100), side(prefs_.windowHeight, 750)};
}

void PreferencesService::rememberWindowSize(WindowSize size) {
  {
    std::unique_lock lock(mutex_);
    if (prefs_.windowWidth == size.width && prefs_.windowHeight == size.height) return;
    prefs_.windowWidth = size.width;
    prefs_.windowHeight = size.height;
  }
  if (auto saved = save(); !saved) log::linef("[Prefs] Failed to remember the window size: {}", saved.error().message);
}

Result<void> PreferencesService::AddRecentFile(const std::string& path) {
  if (!path.empty()) {
    if (auto remembered = files_.EnsureFile(path); !remembered) {
      log::linef("[Prefs] Failed to remember recent file: {}", remembered.error().message);
      return {};
    }
  }
  {
    std::unique_lock lock(mutex_);
    std::vector<std::string> recent{path};
    for (auto& entry : prefs_.recentFiles.value_or(std::vector<std::string>{})) {
      if (entry != path && recent.size() < kMaxRecentFiles) recent.push_back(std::move(entry));
    }
    prefs_.recentFiles = std::move(recent);
  }
  if (auto saved = save(); !saved) log::linef("[Prefs] Failed to save preferences: {}", saved.error().message);
  return {};
}

Result<void> PreferencesService::save() {
  // The write lock of a newer change can come between two saves; taking the save lock
  // first makes the last write carry the newest record.
  std::lock_guard saving(saveMutex_);
  std::string bytes;
  {
    std::shared_lock lock(mutex_);
    bytes = encodePreferencesFile(prefs_);
  }
  return writePreferencesFile(path_, bytes);
}

}  // namespace kx
