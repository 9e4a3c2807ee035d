// Files between the disk and the page: dialogs, drops, media addresses, the file manager.

#include <sys/stat.h>

#include <cerrno>

#include <filesystem>

#include "core/files.h"
#include "core/sha256.h"
#include "services/video/dialog_filters.h"
#include "services/video/handoff_rules.h"
#include "services/video/video_service.h"

namespace kx {

using fileaccess::Lease;

Result<std::string> VideoService::PickFile(std::string title, std::string filters) {
  auto chosen = dialogs_->openFile(DialogRequest{.title = title, .filters = parseDialogFilters(filters)});
  if (!chosen || chosen->empty()) return std::string();
  TRY_VOID(files_.RememberFile(*chosen));
  AllowFile(*chosen);
  return *chosen;
}

Result<std::string> VideoService::PickSaveLocation(std::string defaultName) {
  auto chosen = dialogs_->saveFile(
      DialogRequest{.filters = {FileFilter{"MP4 Video", {"*.mp4"}}}, .defaultName = defaultName});
  std::string path = withMp4Extension(chosen.value_or(""));
  if (!path.empty()) TRY_VOID(files_.RememberOutputFile(path));
  return path;
}

Result<std::string> VideoService::SaveDroppedFile(std::string name, std::string data) {
  auto bytes = base64Decode(data);
  if (!bytes) return failf("failed to decode file data: {}", bytes.error().message);
  std::string fileName = TRY(dropFileName(name));
  auto folder = dropFolder();
  if (!folder) return failf("failed to create temp dir: {}", folder.error().message);
  if (auto made = makeDirs(*folder, 0755); !made) return failf("failed to create temp dir: {}", made.error().message);
  std::string path = *folder + "/" + fileName;
  if (auto written = replaceFileAtomic(path, *bytes, 0644); !written) {
    return failf("failed to write temp file: {}", written.error().message);
  }
  AllowFile(path);
  return path;
}

Result<std::string> VideoService::GetMediaURL(std::string path) {
  if (path.empty()) return fail("empty path");
  Lease lease(TRY(files_.Acquire({path})));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return failf("failed to stat file: {}", fileError("stat", path, errno).message);
  AllowFile(path);
  return mediaRouteURL(absoluteClean(path));
}

// The address travels whole through the bridge and is held by the page as text, a third
// larger than the file; the page asks for it to show pictures, not films.
constexpr size_t kMaxDataURLFile = size_t{64} << 20;

Result<std::string> VideoService::GetFileDataURL(std::string path) {
  Lease lease(TRY(files_.Acquire({path})));
  auto bytes = readFile(path, kMaxDataURLFile);
  if (!bytes) return failf("failed to read file: {}", bytes.error().message);
  return "data:" + MediaMimeType(path) + ";base64," + base64Encode(*bytes);
}

Result<void> VideoService::OpenInFileManager(std::string path) {
  Lease lease(TRY(files_.Acquire({path})));
  return opener_->open(std::filesystem::path(absoluteClean(path)).parent_path().string());
}

}  // namespace kx
