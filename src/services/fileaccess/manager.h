#pragma once
// The one place through which the backend claims access to user files. This desktop
// needs no grants, so every operation succeeds at once and keeps no state; callers still
// lease and release at every place they touch a user's file, so a platform that does
// need grants can slot in here without touching them.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/result.h"

namespace kx::fileaccess {

// Ends a lease. Calling it any number of times is harmless.
using Release = std::function<void()>;

// The narrow view export staging takes.
class MediaAccess {
 public:
  virtual ~MediaAccess() = default;
  virtual Result<Release> Acquire(const std::vector<std::string>& paths) = 0;
};

class Manager final : public MediaAccess {
 public:
  static Result<Manager> New(const std::string& dataDir);

  [[nodiscard]] const std::string& dataDir() const { return dataDir_; }

  // No-ops on this desktop, which needs no grants: each succeeds at once and keeps
  // nothing. They stay as the places a platform with grants would record them (a file
  // the user chose, one the app wrote, paths the preferences keep).
  Result<void> RememberFile(const std::string&) { return {}; }
  Result<void> RememberOutputFile(const std::string&) { return {}; }
  Result<void> EnsureFile(const std::string&) { return {}; }
  Result<void> EnsureDirectory(const std::string&) { return {}; }
  // Likewise a no-op: the lease it returns ends nothing.
  Result<Release> Acquire(const std::vector<std::string>& paths) override;

 private:
  explicit Manager(std::string dataDir) : dataDir_(std::move(dataDir)) {}
  std::string dataDir_;
};

// Releases a lease when the scope ends, on every way out.
class Lease {
 public:
  explicit Lease(Release release) : release_(std::move(release)) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() { if (release_) release_(); }

 private:
  Release release_;
};

}  // namespace kx::fileaccess
