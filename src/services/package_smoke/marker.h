#pragma once
// What the self-test found, and the marker file that carries it to whoever started the
// program.

#include <optional>
#include <string>

namespace kx::smoke {

// A key is written only once its step has been reached; the first three always are.
struct Findings {
  std::string version;
  std::string os;
  std::string arch;
  std::optional<std::string> executable;
  std::optional<std::string> ffmpegPath;
  std::optional<std::string> ffprobePath;
  std::optional<std::string> encoder;
  std::optional<bool> ffmpegIsPackaged;
  std::optional<std::string> ffmpegVersion;
  std::optional<long long> encodedBytes;
  std::optional<std::string> encodedCodec;
  std::optional<std::string> error;
  bool ok = false;
};

// The build's version, "linux" and the architecture in the names release tooling uses.
Findings initialFindings();

// The findings as one JSON object, keys in alphabetical order, two-space indentation and
// a final line feed. A text that is not valid UTF-8 cannot be written faithfully; the
// marker then says only that, as the line {"ok":false,"error":"marker could not be encoded"}.
std::string encodeMarker(const Findings& findings);

}  // namespace kx::smoke
