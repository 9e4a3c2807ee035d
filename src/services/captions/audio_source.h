#pragma once
// The first audio track of a media file, decoded by ffmpeg into the form an engine asks
// for and handed over as it arrives through a pipe (never a temporary file). ffmpeg's own
// description of the input tells the clip's length and whether it has sound at all.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/fd.h"
#include "core/result.h"
#include "core/scratch.h"

namespace kx::captions {

inline constexpr const char* kNoAudioTrack = "this file has no audio track to transcribe";
inline constexpr const char* kCancelled = "transcription cancelled";

// What one line of ffmpeg's input description says: the clip's length ("  Duration:
// 00:01:02.50, ..."), or that the input has an audio stream ("  Stream #0:1(eng): Audio:").
struct HeaderLine {
  std::optional<double> duration;
  bool audioStream = false;
};
HeaderLine readHeaderLine(std::string_view line);

struct AudioRequest {
  std::string ffmpeg;
  std::string path;                 // absolute
  std::vector<std::string> output;  // codec and format arguments, before "pipe:1"
  std::stop_token stop;
  // The decoded bytes, as they arrive. Not called once the run is cancelled.
  std::function<void(std::string_view bytes)> onBytes;
  // The clip's length in seconds, once ffmpeg has described the input.
  std::function<void(double seconds)> onDuration;
};

struct AudioRun {
  double duration = 0;  // 0 when ffmpeg named none
};

// Errors: kNoAudioTrack, kCancelled, "ffmpeg could not decode the audio: <status>: <last
// error line>".
Result<AudioRun> decodeAudio(const AudioRequest& request);

// Decoded audio kept in memory up to a limit and, past it, spilled to a file in a scratch
// folder of its own (removed with this object, however the work ends), so a clip of hours
// is never held whole.
class SpillingAudio {
 public:
  explicit SpillingAudio(size_t memoryLimit) : limit_(memoryLimit) {}
  // For AudioRequest::onBytes; a failure to write is kept for finish().
  void add(std::string_view bytes);
  // The first write failure, if any; once spilled, the file is rewound for reading.
  Result<void> finish();

  [[nodiscard]] bool spilled() const { return file_.open(); }
  [[nodiscard]] unsigned long long size() const { return size_; }
  // Unspilled: the bytes, for the taking.
  std::string& memory() { return memory_; }
  // Spilled: the file, open for reading after finish().
  [[nodiscard]] int fd() const { return file_.get(); }

 private:
  Result<void> spill(std::string_view bytes);

  size_t limit_;
  std::string memory_;
  std::optional<ScratchFolder> folder_;
  Fd file_;
  unsigned long long size_ = 0;
  std::optional<Error> failed_;
};

}  // namespace kx::captions
