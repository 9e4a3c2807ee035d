#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

#include <fmt/format.h>

#include "core/files.h"
#include "core/fd.h"
#include "services/video/service.h"

namespace kx {
namespace {

std::unexpected<MediaRefusal> refuse(int status, std::string text) {
  return std::unexpected(MediaRefusal{status, std::move(text)});
}

// The path the kernel has for an open descriptor: absolute, links resolved.
std::string pathOf(int fd) {
  char path[PATH_MAX];
  ssize_t n = ::readlink(fmt::format("/proc/self/fd/{}", fd).c_str(), path, sizeof path);
  return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Kernel file systems whose "regular" files have no size to serve (0 or a page), may
// never end, or read out the process itself (/proc/self/environ, /proc/self/mem).
bool kernelFileSystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return true;
  static constexpr std::array<long, 12> kinds{PROC_SUPER_MAGIC,  SYSFS_MAGIC,    DEBUGFS_MAGIC, TRACEFS_MAGIC,
                                              SECURITYFS_MAGIC,  CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
                                              DEVPTS_SUPER_MAGIC, BPF_FS_MAGIC,   PSTOREFS_MAGIC, EFIVARFS_MAGIC,
                                              static_cast<long>(0x62656570) /* configfs */};
  return std::find(kinds.begin(), kinds.end(), static_cast<long>(fs.f_type)) != kinds.end();
}

}  // namespace

VideoService::VideoService(VideoServiceDeps deps)
    : events_(deps.events),
      ffmpeg_(std::move(deps.ffmpeg)),
      files_(deps.files),
      allowList_(deps.allowList),
      dialogs_(std::move(deps.dialogs)),
      opener_(std::move(deps.opener)) {
  // The drop folder lives in the private temporary folder; when that cannot be had, drops
  // and thumbnails fail on their own.
  if (auto drops = dropFolder()) AllowDir(*drops);
  // Only our own temporary folder: the shared one holds whatever any local user put there.
  if (auto temporary = privateTempDir()) AllowDir(*temporary);
}

Result<std::string> VideoService::dropFolder() {
  return TRY(privateTempDir()) + "/kadrilux-drops";
}

void VideoService::bindMethods(MethodTable& methods) {
  methods.bind(name(), "GetMediaInfo", this, &VideoService::GetMediaInfo);
  methods.bind(name(), "GenerateWaveformData", this, &VideoService::GenerateWaveformData);
  methods.bind(name(), "GenerateVideoWaveformData", this, &VideoService::GenerateVideoWaveformData);
  methods.bind(name(), "GetVideoThumbnail", this, &VideoService::GetVideoThumbnail);
  methods.bind(name(), "GetVideoScrubStrip", this, &VideoService::GetVideoScrubStrip);
  methods.bind(name(), "MakeVideoFromImage", this, &VideoService::MakeVideoFromImage);
  methods.bind(name(), "ReplaceVideoAudio", this, &VideoService::ReplaceVideoAudio);
  methods.bind(name(), "GetMediaURL", this, &VideoService::GetMediaURL);
  methods.bind(name(), "GetFileDataURL", this, &VideoService::GetFileDataURL);
  methods.bind(name(), "PickFile", this, &VideoService::PickFile);
  methods.bind(name(), "PickSaveLocation", this, &VideoService::PickSaveLocation);
  methods.bind(name(), "SaveCopy", this, &VideoService::SaveCopy);
  methods.bind(name(), "SaveDroppedFile", this, &VideoService::SaveDroppedFile);
  methods.bind(name(), "OpenInFileManager", this, &VideoService::OpenInFileManager);
  methods.bind(name(), "CancelJob", this, &VideoService::CancelJob);
}

// The path is opened once, without reading rights (O_PATH: no device is opened, no FIFO
// waits for a writer), and everything after that is decided on the descriptor: the
// allow-list judges the path the kernel has for it, and what gets served is that very file
// reopened for reading. A link swapped in between lookups can therefore never be served.
// Links are followed on purpose: a link to an allowed file is served, and where a link
// leads is exactly what the descriptor's own path shows.
std::expected<MediaFile, MediaRefusal> VideoService::openMedia(const std::string& requestedPath) {
  if (requestedPath.empty()) return refuse(400, "missing path");
  if (requestedPath.find('\0') != std::string::npos) return refuse(400, "invalid path");
  Fd handle(::open(requestedPath.c_str(), O_PATH | O_CLOEXEC));
  if (!handle.open()) return refuse(403, "forbidden");
  std::string real = pathOf(handle.get());
  if (real.empty() || !allowList_.IsAllowedResolved(real)) return refuse(403, "forbidden");
  auto lease = files_.Acquire({real});
  if (!lease) return refuse(403, "forbidden");
  auto refuseReleased = [&](int status, std::string text) {
    (*lease)();
    return refuse(status, std::move(text));
  };
  struct stat st {};
  if (::fstat(handle.get(), &st) != 0) return refuseReleased(404, "not found");
  if (S_ISDIR(st.st_mode)) return refuseReleased(400, "is a directory");
  if (!S_ISREG(st.st_mode) || kernelFileSystem(handle.get())) return refuseReleased(400, "not a regular file");
  Fd file(::open(fmt::format("/proc/self/fd/{}", handle.get()).c_str(),
                       O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.open()) return errno == EACCES ? refuseReleased(403, "forbidden") : refuseReleased(404, "not found");
  std::string type = MediaMimeType(real);
  if (type == "application/octet-stream") type.clear();
  return MediaFile(std::move(file), std::move(type), std::move(*lease));
}

Result<void> VideoService::requireFFmpegForExport() const {
  if (ffmpeg_->FFmpegPath().empty()) return fail(ErrorCode::unavailable, "ffmpeg not available — install it or let Kadrilux download it");
  return {};
}

std::optional<MediaInfo> VideoService::probeQuietly(const std::string& path) {
  auto info = GetMediaInfo(path);
  if (!info) return std::nullopt;
  return *info;
}

}  // namespace kx
