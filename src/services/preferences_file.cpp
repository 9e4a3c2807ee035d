#include "services/preferences_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/files.h"

namespace kx {
namespace {

// A preferences file is a few kilobytes; anything past this is not one, and reading it
// whole would only cost memory.
constexpr size_t kMaxFileBytes = 1 << 20;

// Where releases before the "omni" object kept its fields.
constexpr std::pair<const char*, const char*> kFlatOmniKeys[] = {
    {"omniDefaultAspectRatio", "defaultAspectRatio"},
    {"omniDefaultDuration", "defaultDuration"},
    {"omniAvatarEnabled", "avatarEnabled"},
    {"omniAvatarRefImagePath", "avatarRefImagePath"},
    {"omniAvatarRefAudioPath", "avatarRefAudioPath"},
};

}  // namespace

std::vector<std::string> readPreferences(const Json& object, Preferences& prefs) {
  if (!object.is_object() || object.contains("omni")) return readStoredRecord(object, prefs);
  Json lifted = object;
  Json omni = Json::object();
  for (auto [flat, nested] : kFlatOmniKeys) {
    if (auto it = lifted.find(flat); it != lifted.end()) {
      omni[nested] = std::move(*it);
      lifted.erase(flat);
    }
  }
  if (!omni.empty()) lifted["omni"] = std::move(omni);
  return readStoredRecord(lifted, prefs);
}

std::string encodePreferencesFile(const Preferences& prefs) {
  return OrderedJson(prefs).dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<LoadedPreferences> loadPreferencesFile(const std::string& path, Preferences& prefs, std::int64_t now) {
  using Outcome = LoadedPreferences::Outcome;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return LoadedPreferences{};
  std::string problem;
  std::string text;
  if (S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) > kMaxFileBytes) {
    problem = fmt::format("the file is larger than {} bytes", kMaxFileBytes);
  } else {
    text = TRY(readFile(path, kMaxFileBytes));
    try {
      auto problems = readPreferences(Json::parse(text), prefs);
      problem = fmt::format("{}", fmt::join(problems, "; "));
    } catch (const Json::parse_error& e) {
      problem = withoutJsonTag(e.what());
    }
  }
  if (problem.empty()) return LoadedPreferences{Outcome::Loaded, {}, {}};
  LoadedPreferences loaded{Outcome::Unparseable, std::move(problem), {}};
  // The next save replaces the file; a copy keeps what it held. One past the size limit
  // is left where it is: it was never a preferences file.
  if (!text.empty()) {
    if (auto kept = setAsideCorrupt(path, text, now, 0600)) loaded.keptAs = std::move(*kept);
    else loaded.problem += fmt::format(" (no copy kept: {})", kept.error().message);
  }
  return loaded;
}

Result<void> writePreferencesFile(const std::string& path, std::string_view bytes) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  TRY_VOID(makeDirs(folder.empty() ? "." : folder, 0700));
  return replaceFileAtomic(path, bytes, 0600);
}

}  // namespace kx
