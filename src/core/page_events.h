#pragma once
// Every event the page receives, declared once: its name and its payload record. The
// emitters send these types (FrontendEvents::emit), the headless renderer reads them
// back, and the page's `BridgeEventMap` is generated from this list (tools/bridgegen),
// so a field renamed here fails the build wherever either side still uses the old one.
// Adding a field to a payload is a change to its record here and nowhere else.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/json_values.h"

namespace kx {

// --- Payloads -----------------------------------------------------------------------

// An export's progress; the final event carries only percent (100) and done.
struct VideoProgress {
  JsonNumber percent;
  std::optional<double> currentTime;
  std::optional<double> totalTime;
  bool done = false;
  static constexpr JsonRecordRules kJsonRules{.omitWhenEmpty = "currentTime totalTime"};
  KX_JSON_RECORD(VideoProgress, percent, currentTime, totalTime, done)
};

// A template render's frames: `progress` is the share done, from 0 to 1.
struct TemplateProgress {
  std::string stage;
  double progress = 0;
  std::int64_t rendered = 0;
  std::int64_t total = 0;
  KX_JSON_RECORD(TemplateProgress, stage, progress, rendered, total)
};

struct TemplateDone {
  std::string output;
  KX_JSON_RECORD(TemplateDone, output)
};

// A failure the page shows as the backend wrote it.
struct ErrorMessage {
  std::string message;
  KX_JSON_RECORD(ErrorMessage, message)
};

// The readiness snapshot of the FFmpeg toolchain, also GetStatus's answer and the
// remembered status file.
struct FFmpegStatus {
  bool available = false;
  std::string ffmpegPath, ffprobePath, state, phase, message;
  int percent = 0;
  std::string error;
  std::vector<std::string> searched, warnings;
  static constexpr JsonRecordRules kJsonRules{.nullWhenEmpty = "searched warnings"};
  KX_JSON_RECORD(FFmpegStatus, available, ffmpegPath, ffprobePath, state, phase, message, percent, error, searched,
                 warnings)
};

struct DownloadProgress {
  double percent = 0;  // 0 when the server announced no size
  long long downloaded = 0;
  long long total = -1;  // negative when the server announced none
  KX_JSON_RECORD(DownloadProgress, percent, downloaded, total)
};

// The element a drop landed on; attributes only when it had any string-valued ones.
struct DropTarget {
  long long x = 0, y = 0;
  std::string id;
  std::vector<std::string> classList;
  std::optional<std::map<std::string, std::string>> attributes;
  static constexpr JsonRecordRules kJsonRules{.omitWhenEmpty = "attributes"};
  KX_JSON_RECORD(DropTarget, x, y, id, classList, attributes)
};

struct FilesDropped {
  std::vector<std::string> files;
  std::optional<DropTarget> details;
  KX_JSON_RECORD(FilesDropped, files, details)
};

// A Google or Runway generation's step; whole percents travel as integers.
struct GenerationProgress {
  std::string status;
  JsonNumber percent;
  bool done = false;
  // The call it belongs to: FrontendEvents fills it from the job held on the sending
  // thread (JobCancels), so emitters leave it empty.
  std::string job;
  static constexpr JsonRecordRules kJsonRules{.omitWhenEmpty = "job"};
  KX_JSON_RECORD(GenerationProgress, status, percent, done, job)
};

// A Google API error: the page's message and the API's status code ("NOT_FOUND").
struct GenerationError {
  std::string message;
  std::string code;
  std::string job;  // as GenerationProgress's
  static constexpr JsonRecordRules kJsonRules{.omitWhenEmpty = "job"};
  KX_JSON_RECORD(GenerationError, message, code, job)
};

struct OmniProgress {
  std::string conversationId;
  std::string phase;
  JsonNumber percent;
  std::string message;
  std::string status;
  bool done = false;
  std::string job;  // as GenerationProgress's
  static constexpr JsonRecordRules kJsonRules{.omitWhenEmpty = "job"};
  KX_JSON_RECORD(OmniProgress, conversationId, phase, percent, message, status, done, job)
};

struct OmniError {
  std::string conversationId;
  std::string message;
  std::string job;  // as GenerationProgress's
  static constexpr JsonRecordRules kJsonRules{.omitWhenEmpty = "job"};
  KX_JSON_RECORD(OmniError, conversationId, message, job)
};

struct OmniTurnComplete {
  std::string conversationId;
  int turnIndex = 0;
  std::string resultPath;
  KX_JSON_RECORD(OmniTurnComplete, conversationId, turnIndex, resultPath)
};

struct CaptionProgress {
  double percent = 0;
  std::string stage;
  KX_JSON_RECORD(CaptionProgress, percent, stage)
};

// --- Events: a name and the payload it carries ----------------------------------------

template <size_t N>
struct EventName {
  char text[N];
  constexpr EventName(const char (&name)[N]) { std::copy_n(name, N, text); }  // NOLINT: a literal
  [[nodiscard]] constexpr std::string_view view() const { return {text, N - 1}; }
};

template <EventName Name, typename P>
struct PageEvent {
  using Payload = P;
  static constexpr std::string_view name = Name.view();
};

template <typename... E>
struct EventList {};

namespace events {
using VideoProgressed = PageEvent<"video:progress", VideoProgress>;
using TemplateProgressed = PageEvent<"template:progress", TemplateProgress>;
using TemplateRendered = PageEvent<"template:done", TemplateDone>;
using TemplateFailed = PageEvent<"template:error", ErrorMessage>;
using FFmpegStatusChanged = PageEvent<"ffmpeg:status", FFmpegStatus>;
using FFmpegDownloadProgressed = PageEvent<"ffmpeg:download-progress", DownloadProgress>;
// The one event that bypasses the gate (FrontendEvents::emitUngated).
using FilesWereDropped = PageEvent<"files-dropped", FilesDropped>;
using GenAIProgressed = PageEvent<"genai:progress", GenerationProgress>;
using GenAIFailed = PageEvent<"genai:error", GenerationError>;
using RunwayProgressed = PageEvent<"runway:progress", GenerationProgress>;
using OmniProgressed = PageEvent<"omni:progress", OmniProgress>;
using OmniFailed = PageEvent<"omni:error", OmniError>;
using OmniTurnCompleted = PageEvent<"omni:turn-complete", OmniTurnComplete>;
using CaptionsProgressed = PageEvent<"captions:progress", CaptionProgress>;

using All = EventList<VideoProgressed, TemplateProgressed, TemplateRendered, TemplateFailed, FFmpegStatusChanged,
                      FFmpegDownloadProgressed, FilesWereDropped, GenAIProgressed, GenAIFailed, RunwayProgressed,
                      OmniProgressed, OmniFailed, OmniTurnCompleted, CaptionsProgressed>;
}  // namespace events

// A payload a sink received, read back as its event's record; nullopt when the name is
// another event's or the payload does not read as the record.
template <typename E, typename J>
std::optional<typename E::Payload> readEvent(std::string_view name, const J& payload) {
  if (name != E::name) return std::nullopt;
  try {
    return payload.template get<typename E::Payload>();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace kx
