// Omni videos left in the private temporary folder by earlier versions, moved into the
// generated-output store. Each is copied first and its old file removed only once the
// conversation store names the copy, so a failure at any step leaves a video reachable.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "services/genai/omni.h"
#include "services/provenance/generated_output.h"
#include "services/provenance/receipt.h"

namespace kx::genai {

void OmniVideos::moveTemporaryVideos() {
  auto temporary = privateTempDir();
  if (!temporary) return;
  const std::filesystem::path oldFolder = std::filesystem::path(*temporary) / "kadrilux-genai";
  std::vector<std::pair<std::string, std::string>> moved;  // old path, new path
  auto rewritten = store_.relocateResults([&](const std::string& path) -> std::optional<std::string> {
    if (std::filesystem::path(path).parent_path() != oldFolder) return std::nullopt;
    auto same = std::ranges::find(moved, path, &std::pair<std::string, std::string>::first);
    if (same != moved.end()) return same->second;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      log::linef("[Omni] {} was already gone from the temporary folder; its turn keeps the path", path);
      return std::nullopt;
    }
    auto copy = provenance::writeGeneratedOutputWith(
        outputRoot_, provenance::kGenAiPrefix, path,
        [&](const std::string& destination) -> Result<void> {
          TRY_VOID(copyAndHash(path, destination, 0644));
          return {};
        },
        kOmniOrigin);
    if (!copy) {
      log::linef("[Omni] Could not move {} into the generated folder: {}", path, copy.error().message);
      return std::nullopt;
    }
    moved.emplace_back(path, *copy);
    return *copy;
  });
  if (!rewritten) {
    log::linef("[Omni] Could not move the temporary videos: {}", rewritten.error().message);
    for (const auto& [from, to] : moved) {
      std::error_code ignored;
      std::filesystem::remove_all(std::filesystem::path(to).parent_path(), ignored);
    }
    return;
  }
  for (const auto& [from, to] : moved) {
    ::unlink(from.c_str());
    ::unlink(provenance::recordFileOf(from).c_str());
    log::linef("[Omni] Moved {} to {}", from, to);
  }
}

}  // namespace kx::genai
