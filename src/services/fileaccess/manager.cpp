/*
 * Fixes the data directory as an absolute path and hands out leases that end nothing.
 */
#include "services/fileaccess/manager.h"

#include <filesystem>
#include <system_error>

namespace kx::fileaccess {

Result<Manager> Manager::New(const std::string& dataDir) {
  if (dataDir.empty()) return fail("file access data directory is empty");
  std::error_code ec;
  auto absolute = std::filesystem::absolute(dataDir, ec);
  if (ec) return failf("resolve file access data directory: {}", ec.message());
  // Normalizing keeps a closing slash, so "/data/app/" is trimmed to "/data/app"; the size check
  // spares the root "/".
  std::string cleaned = absolute.lexically_normal().string();
  while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
  return Manager(std::move(cleaned));
}

Result<Release> Manager::Acquire(const std::vector<std::string>&) {
  return Release([] {});
}

}  // namespace kx::fileaccess
