#pragma once
// What the user sees while jobs run. On a terminal: one line per running job (bar,
// percent, frames or seconds, ETA) redrawn in place, and a line for each job as it ends.
// Otherwise, or with --json: one JSON object per line and per event on standard output.

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace kx::render {

// How far a job is, read from its service's progress event.
struct JobProgress {
  double fraction = 0;  // 0..1
  std::optional<int64_t> frames, totalFrames;
  std::optional<double> seconds, totalSeconds;
};

// "template:progress" and "video:progress" payloads; nullopt for any other event.
std::optional<JobProgress> progressFromEvent(std::string_view name, const OrderedJson& payload);

// Seconds left at a constant rate; nullopt until there is a rate to go by.
std::optional<double> etaSeconds(double fraction, std::chrono::steady_clock::duration elapsed);

// "[#######.............]  35.0%  frames 42/120  ETA 0:07"
std::string progressLine(const JobProgress& progress, std::optional<double> eta, size_t barWidth);

class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual void started(const std::string& job) = 0;
  virtual void progressed(const std::string& job, const JobProgress& progress) = 0;
  virtual void succeeded(const std::string& job, const std::string& output) = 0;
  virtual void failed(const std::string& job, const std::string& message) = 0;
};

// `out` stays open for the view's life; the view serialises its own writes.
std::unique_ptr<ProgressView> makeJsonLinesView(std::FILE* out);
std::unique_ptr<ProgressView> makeTerminalView(std::FILE* out);

}  // namespace kx::render
