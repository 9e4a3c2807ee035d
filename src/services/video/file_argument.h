#pragma once

#include <string>

namespace kx {

// A path as ffmpeg and ffprobe must see it to read it as a file: a relative path starting
// with "-" would be taken for an option, and one holding ":" ("concat:a|b") for a
// protocol, so relative paths get "./" in front. Absolute paths are passed unchanged.
inline std::string fileArgument(const std::string& path) {
  return path.starts_with('/') ? path : "./" + path;
}

}  // namespace kx
