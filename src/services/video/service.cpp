#include <sys/stat.h>

#include <filesystem>

#include "core/files.h"
#include "services/video/video_service.h"

namespace kx {

VideoService::VideoService(VideoServiceDeps deps)
    : events_(deps.events),
      ffmpeg_(std::move(deps.ffmpeg)),
      files_(deps.files),
      allowList_(deps.allowList),
      dialogs_(std::move(deps.dialogs)),
      opener_(std::move(deps.opener)) {
  // The drop folder lives in the private temporary folder; when that cannot be had, drops
  // fail on their own and the temporary folder below still covers thumbnails.
  if (auto drops = dropFolder()) AllowDir(*drops);
  AllowDir(tempRoot());
}

Result<std::string> VideoService::dropFolder() {
  return TRY(privateTempDir()) + "/kadrilux-drops";
}

void VideoService::bindMethods(MethodTable& methods) {
  methods.bind(name(), "GetMediaInfo", this, &VideoService::GetMediaInfo);
  methods.bind(name(), "GenerateWaveformData", this, &VideoService::GenerateWaveformData);
  methods.bind(name(), "GenerateVideoWaveformData", this, &VideoService::GenerateVideoWaveformData);
  methods.bind(name(), "GetVideoThumbnail", this, &VideoService::GetVideoThumbnail);
  methods.bind(name(), "MakeVideoFromImage", this, &VideoService::MakeVideoFromImage);
  methods.bind(name(), "ReplaceVideoAudio", this, &VideoService::ReplaceVideoAudio);
  methods.bind(name(), "GetMediaURL", this, &VideoService::GetMediaURL);
  methods.bind(name(), "GetFileDataURL", this, &VideoService::GetFileDataURL);
  methods.bind(name(), "PickFile", this, &VideoService::PickFile);
  methods.bind(name(), "PickSaveLocation", this, &VideoService::PickSaveLocation);
  methods.bind(name(), "SaveDroppedFile", this, &VideoService::SaveDroppedFile);
  methods.bind(name(), "OpenInFileManager", this, &VideoService::OpenInFileManager);
}

std::expected<MediaFile, MediaRefusal> VideoService::openMedia(const std::string& requestedPath) {
  if (requestedPath.empty()) return std::unexpected(MediaRefusal{400, "missing path"});
  if (!IsAllowed(requestedPath)) return std::unexpected(MediaRefusal{403, "forbidden"});
  auto lease = files_.Acquire({requestedPath});
  if (!lease) return std::unexpected(MediaRefusal{403, "forbidden"});
  // The file the allow-list judged, not whatever the path names a moment later.
  std::error_code ec;
  std::string resolved = std::filesystem::canonical(absoluteClean(requestedPath), ec).string();
  struct stat st {};
  if (ec || ::stat(resolved.c_str(), &st) != 0) {
    (*lease)();
    return std::unexpected(MediaRefusal{404, "not found"});
  }
  if (S_ISDIR(st.st_mode)) {
    (*lease)();
    return std::unexpected(MediaRefusal{400, "is a directory"});
  }
  std::string type = MediaMimeType(requestedPath);
  if (type == "application/octet-stream") type.clear();
  return MediaFile{std::move(resolved), std::move(type), std::move(*lease)};
}

Result<void> VideoService::requireFFmpegForExport() const {
  if (ffmpeg_->FFmpegPath().empty()) return fail("ffmpeg not available — install it or let Kadrilux download it");
  return {};
}

std::optional<MediaInfo> VideoService::probeQuietly(const std::string& path) {
  auto info = GetMediaInfo(path);
  if (!info) return std::nullopt;
  return *info;
}

}  // namespace kx
