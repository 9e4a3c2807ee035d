#pragma once
// What the self-test found, and the marker file that carries it to whoever started the
// program.

#include <optional>
#include <string>

#include "core/json.h"

namespace kx::smoke {

// A key is written only once its step has been reached; the first three and "ok" always
// are. The fields are named as the marker's keys are.
struct Findings {
  std::string version;
  std::string os;
  std::string arch;
  std::optional<std::string> executable;
  std::optional<std::string> ffmpeg_path;
  std::optional<std::string> ffprobe_path;
  std::optional<std::string> encoder;
  std::optional<bool> ffmpeg_is_packaged;
  std::optional<std::string> ffmpeg_version;
  std::optional<long long> encoded_bytes;
  std::optional<std::string> encoded_codec;
  std::optional<std::string> error;
  bool ok = false;
  static constexpr JsonRecordRules kJsonRules{
      .omitWhenEmpty = "executable ffmpeg_path ffprobe_path encoder ffmpeg_is_packaged ffmpeg_version encoded_bytes "
                       "encoded_codec error"};
  KX_JSON_RECORD(Findings, version, os, arch, executable, ffmpeg_path, ffprobe_path, encoder, ffmpeg_is_packaged,
                 ffmpeg_version, encoded_bytes, encoded_codec, error, ok)
};

// The build's version, "linux" and the architecture in the names release tooling uses.
Findings initialFindings();

// The findings as one JSON object, keys in alphabetical order, two-space indentation and
// a final line feed. A text that is not valid UTF-8 cannot be written faithfully; the
// marker then says only that, as the line {"ok":false,"error":"marker could not be encoded"}.
std::string encodeMarker(const Findings& findings);

}  // namespace kx::smoke
