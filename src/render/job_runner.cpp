/*
 * Hands out jobs through a shared counter to several workers, the calling thread among them, and
 * records one outcome per job. For each job runOne loads the file, builds and starts an App, and
 * makes the call; a failed step becomes that job's detail and the worker moves on to the next.
 * Progress flows from the App's events through JobEvents to the one view that all workers share,
 * so the view has to do its own locking.
 */
#include "render/job_runner.h"

#include <atomic>
#include <thread>

#include "app/wiring.h"
#include "core/shutdown.h"
#include "render/job_file.h"

namespace kx::render {
namespace {

// Forwards the services' progress events of one job to the view.
class JobEvents final : public EventSink {
 public:
  JobEvents(ProgressView& view, std::string job) : view_(view), job_(std::move(job)) {}
  void deliver(std::string_view name, const OrderedJson& payload) override {
    // Events that carry no progress are dropped.
    if (auto progress = progressFromEvent(name, payload)) view_.progressed(job_, *progress);
  }

 private:
  // Not owned: the view must outlive the App this sink is attached to.
  ProgressView& view_;
  std::string job_;
};

Result<std::string> runOne(const std::string& jobFile, const RunSettings& settings, ProgressView& view) {
  JobCall call = TRY(loadJobFile(jobFile, settings.outDir));
  auto app = TRY(App::build(HostPlatform{
      .templateOutputDir = settings.outDir, .encoderThreads = settings.encoderThreads, .ffmpegSearchNiceness = 0}));
  // Declared after app and before the services start, so they are stopped on every way out, a
  // failed start included, while the App still exists.
  struct Stop {
    App& app;
    ~Stop() { app.stopServices(); }
  } stop{*app};
  TRY_VOID(app->startServices());
  // Not the whole detection: the job's checks and drawing run beside the encoder listing,
  // which only its encode waits for.
  TRY_WITH(app->ffmpeg()->WaitLocated(shutdown::token()), "waiting for FFmpeg");
  // The sink is in place before the gate opens, and both come before the call whose progress is
  // forwarded.
  app->events().attachSink(std::make_shared<JobEvents>(view, jobFile));
  app->events().openGate();
  OrderedJson result = TRY(app->methods().call(call.service, call.method, call.args));
  if (!result.is_string()) return fail("the service answered without an output path");
  return result.get<std::string>();
}

}  // namespace

std::vector<JobOutcome> runJobs(const std::vector<std::string>& jobFiles, const RunSettings& settings, ProgressView& view) {
  // Sized up front, so each worker writes only the slot of its own index and needs no lock.
  std::vector<JobOutcome> outcomes(jobFiles.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next.fetch_add(1)) < jobFiles.size();) {
      const std::string& job = jobFiles[i];
      outcomes[i].jobFile = job;
      // Asked again for each job, so after a shutdown the remaining ones are reported as failed
      // without being started.
      if (shutdown::started()) {
        outcomes[i].detail = "cancelled";
        view.failed(job, outcomes[i].detail);
        continue;
      }
      view.started(job);
      auto output = runOne(job, settings, view);
      outcomes[i].ok = output.has_value();
      outcomes[i].detail = output ? *output : output.error().message;
      if (output) view.succeeded(job, *output);
      else view.failed(job, outcomes[i].detail);
    }
  };
  std::vector<std::jthread> workers;
  size_t count = std::min(jobFiles.size(), static_cast<size_t>(std::max(settings.parallel, 1)));
  // The calling thread does a share of the work: 4 workers need 3 new threads, and a single job
  // needs none.
  for (size_t w = 1; w < count; ++w) workers.emplace_back(worker);
  worker();
  return outcomes;
}

}  // namespace kx::render
