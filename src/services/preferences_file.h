#pragma once
// The preferences record and its file: "preferences.json" in the data directory, the
// whole record as one JSON object with two-space indentation, written 0600 through a
// temporary file and a rename so that it is never seen half-written.

#include <cstdint>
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
  // Where older releases kept the keys. Read only to move them into the secret store.
  std::string googleApiKey;
  std::string runwayApiKey;
  OmniSettings omni;
  // The folder the user chose for template renders; empty: the desktop's videos folder.
  std::string renderOutputDir;

  // Read the Stored way from the page too, so a page and a hand-edited file hear the same
  // complaint about a wrong value, every wrong value at once.
  static constexpr JsonRecordRules kJsonRules{.reading = JsonReading::Stored,
                                              .omitWhenEmpty = "googleApiKey runwayApiKey renderOutputDir"};
  KX_JSON_RECORD(Preferences, lastExportDir, defaultQuality, defaultVolume, recentFiles, windowWidth, windowHeight,
                 googleApiKey, runwayApiKey, omni, renderOutputDir)
};

// Reads the known keys of a preferences file's object over `prefs`, as readStoredRecord
// does, and the Omni settings from the five flat "omni..." keys a file of an older
// release holds when it has no "omni" object. Empty when everything was read.
std::vector<std::string> readPreferences(const Json& object, Preferences& prefs);

// The file's bytes: two-space indentation, keys in record order.
std::string encodePreferencesFile(const Preferences& prefs);

// What a load found. A missing or unparseable file is not an error (the service goes on
// with what it has, and the next save replaces the file); an unreadable one is. An
// unparseable file is first kept as "<path>.corrupt.<unix seconds>" (setAsideCorrupt), so
// what a hand edit broke is not lost with it.
struct LoadedPreferences {
  enum class Outcome { Missing, Loaded, Unparseable } outcome = Outcome::Missing;
  std::string problem;  // for Unparseable: the decoder's message
  std::string keptAs;   // for Unparseable: the copy, empty when it could not be made
};

// Reads `path` over `prefs`; `now` in Unix seconds names the copy of a broken file.
Result<LoadedPreferences> loadPreferencesFile(const std::string& path, Preferences& prefs, std::int64_t now);

// Replaces `path` with `bytes` through replaceFileAtomic (0600), creating the folder
// (0700) when missing.
Result<void> writePreferencesFile(const std::string& path, std::string_view bytes);

}  // namespace kx
