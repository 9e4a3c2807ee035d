#pragma once

#include <filesystem>
#include <string>

namespace kx::test {

// A fresh folder under the temporary folder, removed with everything in it at scope end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string str(const std::string& child = "") const {
    return child.empty() ? path_.string() : (path_ / child).string();
  }
  // A child folder, made if missing.
  std::string folder(const std::string& child) const {
    std::filesystem::create_directories(path_ / child);
    return str(child);
  }

 private:
  std::filesystem::path path_;
};

// Captures what a test's code writes to standard error.
class CapturedStderr {
 public:
  CapturedStderr();
  ~CapturedStderr();
  std::string finish();

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
  bool done_ = false;
};

}  // namespace kx::test
