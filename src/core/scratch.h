#pragma once
// A temporary folder of one piece of work (a render's drawn images, the package self-test's
// clip). It is removed with everything in it when the owner lets go, so work that fails or
// is cancelled leaves nothing behind.

#include <string>
#include <string_view>

#include "core/result.h"

namespace kx {

class ScratchFolder {
 public:
  // mkdtemp in the private temporary folder: a fresh, unpredictable name, created 0700,
  // where other users can neither predict nor reach it.
  static Result<ScratchFolder> create(std::string_view prefix);

  ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ScratchFolder& operator=(ScratchFolder&& other) noexcept;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() { remove(); }

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  explicit ScratchFolder(std::string path) : path_(std::move(path)) {}
  void remove() noexcept;
  std::string path_;
};

}  // namespace kx
