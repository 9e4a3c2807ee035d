// Files between the disk and the page: dialogs, drops, media addresses, the file manager.

#include <sys/stat.h>

#include <cerrno>

#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "core/data_dir.h"
#include "core/files.h"
#include "core/sha256.h"
#include "services/provenance/export.h"
#include "services/video/dialog_filters.h"
#include "services/video/handoff_rules.h"
#include "services/video/service.h"

namespace kx {

using fileaccess::Lease;

Result<std::string> VideoService::PickFile(std::string title, const std::string& filters) {
  auto chosen = dialogs_->openFile(DialogRequest{.title = std::move(title), .filters = parseDialogFilters(filters)});
  if (!chosen || chosen->empty()) return std::string();
  TRY_VOID(files_.RememberFile(*chosen));
  AllowFile(*chosen);
  return *chosen;
}

namespace {

// "output.mp4", else "output-2.mp4", "output-3.mp4", ...: the first name not taken in
// `folder`, so accepting the suggestion never runs into the export's refusal to replace.
std::string unusedName(const std::string& folder, const std::string& name) {
  std::filesystem::path wanted(name);
  std::string stem = wanted.stem().string(), ext = wanted.extension().string();
  std::string candidate = name;
  for (int n = 2; n < 10'000 && std::filesystem::exists(std::filesystem::path(folder) / candidate); ++n) {
    candidate = fmt::format("{}-{}{}", stem, n, ext);
  }
  return candidate;
}

}  // namespace

// Asks where to save `defaultName` (a name of `kind`), starting where the last save dialog
// was answered. "" when cancelled. Saves never replace a file (the dialog offers no
// replacing either): an occupied name is refused now, before any work, in words the user
// can act on.
Result<std::string> VideoService::askSavePath(DialogRequest request, std::string_view extension) {
  {
    std::lock_guard lock(saveFolderMutex_);
    request.defaultFolder = saveFolder_.empty() ? homeDir() : saveFolder_;
  }
  request.defaultName = unusedName(request.defaultFolder, request.defaultName);
  std::string path = withExtension(dialogs_->saveFile(request).value_or(""), extension);
  if (path.empty()) return path;
  std::filesystem::path picked(path);
  if (std::error_code ec; std::filesystem::exists(symlink_status(picked, ec))) {
    return failf("{} already exists in {}; choose another name", picked.filename().string(),
                 picked.parent_path().string());
  }
  {
    std::lock_guard lock(saveFolderMutex_);
    saveFolder_ = picked.parent_path().string();
  }
  TRY_VOID(files_.RememberOutputFile(path));
  return path;
}

Result<std::string> VideoService::PickSaveLocation(const std::string& defaultName) {
  const SaveKind& kind = saveKindOf(defaultName);
  return askSavePath(
      DialogRequest{.filters = {FileFilter{std::string(kind.filterName), {"*" + std::string(kind.extension)}}},
                    .defaultName = defaultName},
      kind.extension);
}

Result<std::string> VideoService::SaveCopy(std::string path) {
  if (!IsAllowed(path)) return failf("not a file the page may save: {}", path);
  std::string name = baseName(path);
  std::string extension = std::filesystem::path(name).extension().string();
  std::string destination = TRY(askSavePath(DialogRequest{.title = "Save a copy", .defaultName = name}, extension));
  if (destination.empty()) return destination;
  auto copied = TRY(provenance::prepareMediaCopy(path, destination, files_));
  TRY_VOID(copied.commit());
  return destination;
}

Result<std::string> VideoService::SaveDroppedFile(const std::string& name, const std::string& data) {
  std::string bytes = TRY_WITH(base64Decode(data), "failed to decode file data");
  std::string fileName = TRY(dropFileName(name));
  std::string folder = TRY_WITH(dropFolder(), "failed to create temp dir");
  TRY_WITH(makeDirs(folder, 0755), "failed to create temp dir");
  std::string path = folder + "/" + fileName;
  TRY_WITH(replaceFileAtomic(path, bytes, 0644), "failed to write temp file");
  AllowFile(path);
  return path;
}

Result<std::string> VideoService::GetMediaURL(const std::string& path) {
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

Result<std::string> VideoService::GetFileDataURL(const std::string& path) {
  Lease lease(TRY(files_.Acquire({path})));
  std::string bytes = TRY_WITH(readFile(path, kMaxDataURLFile), "failed to read file");
  return "data:" + MediaMimeType(path) + ";base64," + base64Encode(bytes);
}

Result<void> VideoService::OpenInFileManager(const std::string& path) {
  Lease lease(TRY(files_.Acquire({path})));
  return opener_->open(std::filesystem::path(absoluteClean(path)).parent_path().string());
}

}  // namespace kx
