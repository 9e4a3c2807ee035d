#pragma once
// The provenance record beside every media file the application produces, and the two
// names derived from a media path: its record file and its sidecar folder.

#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace kx::provenance {

inline constexpr const char* kUnknownOrigin = "unknown (imported media is not classified)";
inline constexpr const char* kAiSourceOrigin = "includes AI-generated or manipulated source";
inline constexpr const char* kExportOperation = "FFmpeg media transformation";
inline constexpr const char* kExportCredentials =
    "unsigned local record; exact inputs and prior records archived; transformed C2PA validity and watermark "
    "survival not verified";
inline constexpr const char* kProviderOperation = "provider response saved byte-for-byte";
inline constexpr const char* kProviderCredentials =
    "unsigned local record; embedded provider credentials and watermarks not verified";

struct MediaSource {
  std::string file;    // name of the archived copy inside the sidecar folder
  std::string sha256;  // of that copy
  static constexpr JsonRecordRules kJsonRules{.reading = JsonReading::Stored};
  KX_JSON_RECORD(MediaSource, file, sha256)
  bool operator==(const MediaSource&) const = default;
};

struct MediaReceipt {
  int version = 1;
  std::string ai_origin;
  std::string operation;
  std::string output_sha256;
  std::vector<MediaSource> sources;
  std::string credentials;
  // Other programs' records sit beside media too: unknown members are ignored, missing or
  // null ones keep their defaults.
  static constexpr JsonRecordRules kJsonRules{.reading = JsonReading::Stored, .omitWhenEmpty = "sources"};
  KX_JSON_RECORD(MediaReceipt, version, ai_origin, operation, output_sha256, sources, credentials)
  bool operator==(const MediaReceipt&) const = default;
};

// The record file's bytes: two-space indentation and a final line feed.
std::string encodeReceipt(const MediaReceipt& receipt);
Result<MediaReceipt> parseReceipt(const std::string& bytes, const std::string& path);

// M + ".provenance.json" and M + ".provenance".
std::string recordFileOf(const std::string& mediaPath);
std::string sidecarOf(const std::string& mediaPath);

// SHA-256 of the file's bytes, 64 lower-case hex digits.
Result<std::string> mediaHash(const std::string& path);

// Fills the record's digest from the file at `path` and writes its record file (0644).
Result<void> saveMediaReceipt(const std::string& path, MediaReceipt& receipt);

}  // namespace kx::provenance
