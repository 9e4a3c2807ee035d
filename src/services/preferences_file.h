#pragma once
// The preferences record and its file: "preferences.json" in the data directory, the
// whole record as one JSON object with two-space indentation, written 0600 through a
// temporary file and a rename so that it is never seen half-written.

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace kx {

struct OmniSettings {
  std::string defaultAspectRatio;
  long long defaultDuration = 0;
  bool avatarEnabled = false;
  std::string avatarRefImagePath;
  std::string avatarRefAudioPath;

  KX_JSON_RECORD(OmniSettings, defaultAspectRatio, defaultDuration, avatarEnabled, avatarRefImagePath,
                 avatarRefAudioPath)
};

struct Preferences {
  std::string lastExportDir;
  std::string defaultQuality = "high";
  double defaultVolume = 1.1;
  std::optional<std::vector<std::string>> recentFiles;  // null until the first file is added
  long long windowWidth = 1100;
  long long windowHeight = 750;
  // Where older releases kept the keys. Read only to move them into the secret store;
  // left out of the JSON when empty.
  std::string googleApiKey;
  std::string runwayApiKey;
  std::string omniDefaultAspectRatio;
  long long omniDefaultDuration = 0;
  bool omniAvatarEnabled = false;
  std::string omniAvatarRefImagePath;
  std::string omniAvatarRefAudioPath;
};

void to_json(OrderedJson& j, const Preferences& prefs);
// Strict, for records the page sends: a known key of the wrong type is an error.
void from_json(const Json& j, Preferences& prefs);

// Reads the known keys of `object` over `prefs`; unknown keys are ignored and missing
// ones keep their values. A known key of the wrong type keeps its value too and is named
// in the returned problems, which are empty when everything was read.
std::vector<std::string> readPreferences(const Json& object, Preferences& prefs);

// The file's bytes: two-space indentation, keys in record order.
std::string encodePreferencesFile(const Preferences& prefs);

// What a load found. A missing or unparseable file is not an error (the service goes on
// with what it has and the next save replaces the file); an unreadable one is.
struct LoadedPreferences {
  enum class Outcome { Missing, Loaded, Unparseable } outcome = Outcome::Missing;
  std::string problem;  // for Unparseable: the decoder's message
};

// Reads `path` over `prefs`.
Result<LoadedPreferences> loadPreferencesFile(const std::string& path, Preferences& prefs);

// Replaces `path` with `bytes`: the folder is created (0700) when missing, the bytes go
// to a ".preferences-*" temporary file (0600) in the same folder, flushed to disk, and
// are renamed over the file. No temporary file is left behind on any way out.
Result<void> writePreferencesFile(const std::string& path, std::string_view bytes);

}  // namespace kx
