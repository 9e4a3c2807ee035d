#pragma once
// VideoService: the hand-off of files between the disk and the page (dialogs, drops, the
// media route, data addresses), media probing, waveform peaks and thumbnails, and the one
// export job (image to video, audio replacement) with its progress events.
//
// Files by concern: service.cpp (construction, bindings, the media route), handoff.cpp
// (dialogs, drops, addresses), probe.cpp, waveform.cpp, thumbnail.cpp, scrub_strip.cpp, job.cpp (the
// export runner), image_to_video.cpp and replace_audio.cpp (the two exports); the argument
// lists are pure functions (export_args.h).
//
// It is also the page server's media route (core/media_route.h). The route opens the path
// once with O_PATH and decides everything on that descriptor: the allow-list judges the
// path the kernel reports for it, the lease is taken on that path, and the very same file,
// reopened read-only, is what is served. A path that cannot be opened at all, a missing
// file included, answers 403 like one outside the list, so the route tells nothing about
// files the page may not read.
//
// An export: the argument list, then export staging (provenance/export.h: the inputs are
// archived first), then the claim on the job slot (a second export is refused after
// staging, and its staging removed), then ffmpeg with "video:progress" from its progress
// lines, published only once it succeeded. CancelJob, and the shutdown, fire the job's
// token, and also stop an export still probing or archiving. Thumbnails, scrub strips and
// dropped files live in the private temporary folder (core/files.h), never the shared
// $TMPDIR, where another user could plant a link; the allow-list holds that folder (and
// the drop folder within it), never $TMPDIR.

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/allow_list.h"
#include "core/events.h"
#include "core/job_slot.h"
#include "core/media_route.h"
#include "core/page_methods.h"
#include "core/platform.h"
#include "core/service.h"
#include "services/ffmpeg/service.h"
#include "services/fileaccess/manager.h"
#include "services/video/export_options.h"
#include "services/video/media_info.h"
#include "services/video/scrub_strip.h"

namespace kx {

struct VideoServiceDeps {
  FrontendEvents& events;
  std::shared_ptr<FFmpegService> ffmpeg;
  fileaccess::Manager& files;
  MediaAllowList& allowList;
  std::shared_ptr<Dialogs> dialogs;
  std::shared_ptr<Opener> opener;
};

class VideoService final : public Service, public MediaRoute {
 public:
  // Allows the drop folder, then the private temporary folder.
  explicit VideoService(VideoServiceDeps deps);

  static constexpr std::string_view kPageName = "VideoService";
  [[nodiscard]] std::string name() const override { return std::string(kPageName); }
  // What the page may call, with the member function answering each (core/page_methods.h).
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"GetMediaInfo", &VideoService::GetMediaInfo},
                      PageMethod{"GenerateWaveformData", &VideoService::GenerateWaveformData},
                      PageMethod{"GenerateVideoWaveformData", &VideoService::GenerateVideoWaveformData},
                      PageMethod{"GetVideoThumbnail", &VideoService::GetVideoThumbnail},
                      PageMethod{"GetVideoScrubStrip", &VideoService::GetVideoScrubStrip},
                      PageMethod{"MakeVideoFromImage", &VideoService::MakeVideoFromImage},
                      PageMethod{"ReplaceVideoAudio", &VideoService::ReplaceVideoAudio},
                      PageMethod{"GetMediaURL", &VideoService::GetMediaURL},
                      PageMethod{"GetFileDataURL", &VideoService::GetFileDataURL},
                      PageMethod{"PickFile", &VideoService::PickFile},
                      PageMethod{"PickSaveLocation", &VideoService::PickSaveLocation},
                      PageMethod{"SaveCopy", &VideoService::SaveCopy},
                      PageMethod{"SaveDroppedFile", &VideoService::SaveDroppedFile},
                      PageMethod{"OpenInFileManager", &VideoService::OpenInFileManager},
                      PageMethod{"CancelJob", &VideoService::CancelJob}};
  }
  void bindMethods(MethodTable& methods) override;
  // The app is going away: a running export is killed and publishes nothing, and one still
  // probing or staging never starts ffmpeg.
  void shutdown() override;

  // The media route: "missing path" or "invalid path" (a NUL) 400, not allowed or not
  // leasable 403, a folder or anything but a regular file 400; otherwise the file itself,
  // open for reading, under a lease.
  std::expected<MediaFile, MediaRefusal> openMedia(const std::string& requestedPath) override;

  void AllowDir(const std::string& path) { allowList_.AllowDir(path); }
  void AllowFile(const std::string& path) { allowList_.AllowFile(path); }
  [[nodiscard]] bool IsAllowed(const std::string& path) const { return allowList_.IsAllowed(path); }

  // Hand-off.
  Result<std::string> PickFile(std::string title, const std::string& filters);
  Result<std::string> PickSaveLocation(const std::string& defaultName);
  // A file the page shows (one on the media allow-list), copied through the save dialog
  // with its record file and archived inputs beside it, so the copy carries the same
  // provenance as the original. The copy's path; "" when the dialog was cancelled.
  Result<std::string> SaveCopy(std::string path);
  Result<std::string> SaveDroppedFile(const std::string& name, const std::string& data);
  Result<std::string> GetMediaURL(const std::string& path);
  Result<std::string> GetFileDataURL(const std::string& path);
  Result<void> OpenInFileManager(const std::string& path);

  // Probing, peaks, thumbnails.
  Result<MediaInfo> GetMediaInfo(const std::string& path);
  Result<std::vector<double>> GenerateWaveformData(const std::string& path, int count);
  Result<std::vector<double>> GenerateVideoWaveformData(const std::string& path, int count) {
    return GenerateWaveformData(path, count);
  }
  Result<std::string> GetVideoThumbnail(const std::string& path, double seconds);
  Result<ScrubStrip> GetVideoScrubStrip(const std::string& path);

  // Exports.
  Result<std::string> MakeVideoFromImage(const ImageVideoOpts& opts);
  Result<std::string> ReplaceVideoAudio(const ReplaceAudioOpts& opts);
  // Ends the running export, or the archiving of one on its way to running; the page's
  // Cancel beside the export's progress.
  Result<void> CancelJob();

  // Stages `args` (an export's list, the output last), runs ffmpeg in the job slot with
  // progress events against `totalDuration` seconds, publishes, and returns args.back().
  Result<std::string> runFFmpeg(const std::vector<std::string>& args, double totalDuration,
                                const std::stop_token& cancelled);

  // "<private temporary folder>/kadrilux-drops".
  static Result<std::string> dropFolder();

 private:
  Result<MediaInfo> probeWithFFprobe(const std::string& ffprobe, const std::string& path);
  // The same, a file ffprobe cannot read refused in the words the page shows.
  Result<MediaInfo> probeReadable(const std::string& ffprobe, const std::string& path);
  MediaInfo probeWithFFmpeg(const std::string& ffmpeg, const std::string& path);
  // The export's expected length from a probe of `path`; nullopt when probing failed.
  std::optional<MediaInfo> probeQuietly(const std::string& path);
  Result<void> requireFFmpegForExport() const;
  Result<std::string> askSavePath(DialogRequest request, std::string_view extension);

  FrontendEvents& events_;
  std::shared_ptr<FFmpegService> ffmpeg_;
  fileaccess::Manager& files_;
  MediaAllowList& allowList_;
  std::shared_ptr<Dialogs> dialogs_;
  std::shared_ptr<Opener> opener_;

  // Where the last save dialog was answered: the next one opens there.
  std::mutex saveFolderMutex_;
  std::string saveFolder_;

  // What a cancelled export, or one refused while the app closes, answers.
  static constexpr const char* kCancelled = "video generation cancelled";
  JobSlot job_{{.busy = "a video job is already in progress", .closing = kCancelled}};  // the one export
  // The Cancel of the export call now being prepared (probing, archiving): a fresh one at
  // each export call's start, so a Cancel pressed before the call reaches the job slot
  // still ends it.
  std::stop_token beginExportCall();
  void stopPreparing();
  std::mutex preparingMutex_;
  std::stop_source preparing_;
};

}  // namespace kx
