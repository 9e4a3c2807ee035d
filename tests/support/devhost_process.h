#pragma once
// The real devhost (the app's wiring behind an HTTP bridge) as a child process, on a home
// of the test's own, called over its bridge. Killed when dropped.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/json.h"

namespace kx::test {

class DevhostProcess {
 public:
  // Starts it with "--home HOME" and `extraArgs`; throws when it does not come up. Its
  // standard error goes to HOME/devhost.err.
  explicit DevhostProcess(const std::string& home, const std::vector<std::string>& extraArgs = {});
  ~DevhostProcess();
  DevhostProcess(const DevhostProcess&) = delete;
  DevhostProcess& operator=(const DevhostProcess&) = delete;

  // The bridge's reply, or {"transport": reason} when there was none.
  Json call(const std::string& service, const std::string& method, Json args) const;
  // Its exit status after SIGTERM, or -1 when it had not ended within `limit`.
  int stop(std::chrono::seconds limit);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
};

}  // namespace kx::test
