/*
 * Turns service events into JobProgress and shows them either as JSON lines or as a block of
 * terminal lines redrawn in place. Workers on different threads call one view, so each public call
 * of a view takes its mutex for the whole update and write; Timings has no lock of its own and
 * relies on that. A job's start time is stored by started, read for each estimate and dropped when
 * the job ends.
 */
#include "render/progress_view.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/page_events.h"

namespace kx::render {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds to whole seconds before splitting, so 59.6 reads "1:00" and not "0:60"; 3661 reads
// "1:01:01", and a negative time counts as 0.
std::string clock(double seconds) {
  auto whole = static_cast<int64_t>(std::llround(std::max(0.0, seconds)));
  if (whole >= 3600) return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

// Start times, shared by both views for the ETA.
class Timings {
 public:
  void start(const std::string& job) { started_[job] = Clock::now(); }
  std::optional<double> eta(const std::string& job, double fraction) const {
    auto it = started_.find(job);
    // A job with no recorded start gets no estimate, rather than one counted from a made-up time.
    if (it == started_.end()) return std::nullopt;
    return etaSeconds(fraction, Clock::now() - it->second);
  }
  void end(const std::string& job) { started_.erase(job); }

 private:
  std::map<std::string, Clock::time_point> started_;
};

// Writes one JSON object per line. The lock is held through the write, so lines of different jobs
// never mix.
class JsonLinesView final : public ProgressView {
 public:
  explicit JsonLinesView(std::FILE* out) : out_(out) {}

  void started(const std::string& job) override {
    std::lock_guard lock(mutex_);
    timings_.start(job);
    write({{"event", "start"}, {"job", job}});
  }
  void progressed(const std::string& job, const JobProgress& p) override {
    std::lock_guard lock(mutex_);
    // Keeps one decimal: a fraction of 0.4567 becomes 456.7, rounds to 457 and is written as 45.7.
    OrderedJson line{{"event", "progress"}, {"job", job}, {"percent", std::round(p.fraction * 1000) / 10}};
    // Counts that the event did not bring are left out, while "etaSeconds" is in each progress
    // line, as null when there is no estimate.
    if (p.frames) line["frames"] = *p.frames;
    if (p.totalFrames) line["totalFrames"] = *p.totalFrames;
    if (p.seconds) line["seconds"] = *p.seconds;
    if (p.totalSeconds) line["totalSeconds"] = *p.totalSeconds;
    auto eta = timings_.eta(job, p.fraction);
    line["etaSeconds"] = eta ? OrderedJson(std::round(*eta * 10) / 10) : OrderedJson(nullptr);
    write(line);
  }
  void succeeded(const std::string& job, const std::string& output) override {
    std::lock_guard lock(mutex_);
    timings_.end(job);
    write({{"event", "done"}, {"job", job}, {"output", output}});
  }
  void failed(const std::string& job, const std::string& message) override {
    std::lock_guard lock(mutex_);
    timings_.end(job);
    write({{"event", "failed"}, {"job", job}, {"error", message}});
  }

 private:
  void write(const OrderedJson& line) {
    // An indent of -1 keeps the object on one line. The replace handler matters because a path or
    // message may hold invalid UTF-8, on which dump would otherwise throw. The flush lets a reader
    // on a pipe see each event at once.
    std::fputs((line.dump(-1, ' ', false, OrderedJson::error_handler_t::replace) + "\n").c_str(), out_);
    std::fflush(out_);
  }

  std::FILE* out_;
  std::mutex mutex_;
  Timings timings_;
};

// Keeps one line per running job at the bottom of the output, with the ended jobs' lines piling up
// above it.
class TerminalView final : public ProgressView {
 public:
  explicit TerminalView(std::FILE* out) : out_(out) {}

  void started(const std::string& job) override {
    std::lock_guard lock(mutex_);
    timings_.start(job);
    running_.push_back({job, JobProgress{}});
    redraw({});
  }
  void progressed(const std::string& job, const JobProgress& p) override {
    std::lock_guard lock(mutex_);
    auto it = std::ranges::find(running_, job, &Running::job);
    // Progress for a job not in the list is ignored, so a late report cannot bring an ended job
    // back.
    if (it == running_.end()) return;
    // Stored before the time check, so progress that is not drawn now still shows at the next
    // redraw, whichever job causes it.
    it->progress = p;
    // ffmpeg reports several times a second per job; ten redraws a second read as smooth.
    if (Clock::now() - lastDraw_ < std::chrono::milliseconds(100)) return;
    redraw({});
  }
  void succeeded(const std::string& job, const std::string& output) override {
    finish(job, fmt::format("done    {} -> {}", job, output));
  }
  void failed(const std::string& job, const std::string& message) override {
    finish(job, fmt::format("FAILED  {}: {}", job, message));
  }

 private:
  struct Running {
    std::string job;
    JobProgress progress;
  };

  void finish(const std::string& job, const std::string& line) {
    std::lock_guard lock(mutex_);
    timings_.end(job);
    // Removed before the redraw, so the final line takes the place of the running one. A job
    // cancelled before its start has no entry here and just gets its final line.
    std::erase_if(running_, [&](const Running& r) { return r.job == job; });
    redraw(line);
  }

  // Moves up over the lines drawn last time, writes the ended job's line there (it stays),
  // then the running jobs, and clears whatever is left below.
  void redraw(const std::string& ended) {
    std::string text;
    // Skipped at 0 because terminals take a count of 0 as 1 and would move up over a line that is
    // not ours.
    if (drawn_ > 0) text += fmt::format("\x1b[{}F", drawn_);
    if (!ended.empty()) text += "\x1b[2K" + ended + "\n";
    for (const auto& r : running_) {
      // Each line is cleared before it is written, since the new text may be shorter than the old.
      text += "\x1b[2K" + r.job + "  " + progressLine(r.progress, timings_.eta(r.job, r.progress.fraction), 24) + "\n";
    }
    text += "\x1b[J";
    // Counts the running lines only. With 3 drawn and one job ending, the cursor goes up 3, then
    // the final line and 2 running lines are written; the next redraw goes up just 2 and leaves
    // the final line alone.
    drawn_ = running_.size();
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
    lastDraw_ = Clock::now();
  }

  std::FILE* out_;
  std::mutex mutex_;
  Timings timings_;
  std::vector<Running> running_;
  size_t drawn_ = 0;
  Clock::time_point lastDraw_{};
};

}  // namespace

std::optional<JobProgress> progressFromEvent(std::string_view name, const OrderedJson& payload) {
  // Template events carry a fraction and frame counts, video events a percentage and seconds; both
  // end up as a fraction from 0 to 1.
  if (auto frames = readEvent<events::TemplateProgressed>(name, payload)) {
    return JobProgress{.fraction = std::clamp(frames->progress, 0.0, 1.0),
                       .frames = frames->rendered,
                       .totalFrames = frames->total};
  }
  if (auto seconds = readEvent<events::VideoProgressed>(name, payload)) {
    return JobProgress{.fraction = std::clamp(seconds->percent / 100, 0.0, 1.0),
                       .seconds = seconds->currentTime,
                       .totalSeconds = seconds->totalTime};
  }
  return std::nullopt;
}

std::optional<double> etaSeconds(double fraction, Clock::duration elapsed) {
  if (fraction <= 0 || fraction > 1) return std::nullopt;
  double spent = std::chrono::duration<double>(elapsed).count();
  // Assumes the speed so far holds: a quarter done after 10 s gives 10 * 0.75 / 0.25 = 30 s left.
  // At 0 there is no speed to go by, which is why it is turned away above.
  return spent * (1 - fraction) / fraction;
}

std::string progressLine(const JobProgress& p, std::optional<double> eta, size_t barWidth) {
  // Rounds down, so 0.99 of 24 fills 23 cells and the bar is full only at 1. The clamp keeps
  // filled within barWidth; a larger value would make the unsigned subtraction below wrap around.
  auto filled = static_cast<size_t>(std::clamp(p.fraction, 0.0, 1.0) * static_cast<double>(barWidth));
  std::string line = "[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "]";
  line += fmt::format(" {:5.1f}%", p.fraction * 100);
  if (p.frames && p.totalFrames) line += fmt::format("  frames {}/{}", *p.frames, *p.totalFrames);
  else if (p.seconds && p.totalSeconds) line += fmt::format("  {:.1f}/{:.1f} s", *p.seconds, *p.totalSeconds);
  line += "  ETA " + (eta ? clock(*eta) : std::string("--:--"));
  return line;
}

std::unique_ptr<ProgressView> makeJsonLinesView(std::FILE* out) { return std::make_unique<JsonLinesView>(out); }
std::unique_ptr<ProgressView> makeTerminalView(std::FILE* out) { return std::make_unique<TerminalView>(out); }

}  // namespace kx::render
