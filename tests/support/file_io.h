#pragma once
// Whole-file writes and reads for setting up and checking a test's files, where a failure
// shows up in the assertion that follows rather than here.

#include <fstream>
#include <iterator>
#include <string>

namespace kx::test {

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Empty when the file cannot be read.
inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace kx::test
