/*
 * Carries the traffic with the Runway API and keeps the list of accepted tasks, so they can be
 * cancelled remotely. API calls go through `client_` with the bearer key, while uploads and
 * results go through `outside_` without it. startGeneration holds the job and hands out a serial,
 * submitted lists the task under that serial, and the Generation's destructor removes it. cancel
 * and cancelAll read the list under `taskMu_`, stop the local work and then send the remote
 * cancels.
 */
#include "services/runway/api.h"

#include "core/address.h"
#include "core/json.h"
#include "core/key_redaction.h"
#include "core/log.h"
#include "core/progress.h"
#include "core/shutdown.h"
#include "services/preferences.h"
#include "services/runway/errors.h"

namespace kx::runway {

// Members initialise in declaration order, so `settings_` must stay declared ahead of the two
// clients built from it.
RunwayApi::RunwayApi(Settings settings, std::shared_ptr<PreferencesService> prefs, fileaccess::Manager& files,
                     FrontendEvents& events)
    : settings_(std::move(settings)),
      prefs_(std::move(prefs)),
      files_(files),
      events_(events),
      client_(settings_.base, HttpClient::Options{.followRedirects = false}),
      outside_("", HttpClient::Options{.followRedirects = true, .maxBody = settings_.maxImage}) {}

Result<std::string> RunwayApi::key() {
  std::string key = prefs_->runwayAPIKey();
  if (key.empty()) return fail(ErrorCode::unavailable, "Runway API key not configured — set it in AI Generate → API Keys");
  TRY_VOID(checkKeyBase(settings_.base, "Runway"));
  return key;
}

Result<std::string> marshal(const OrderedJson& body) {
  try {
    return body.dump();
  } catch (const OrderedJson::exception& e) {
    return failf("failed to marshal request: {}", e.what());
  }
}

// This body runs before `hold_` is destroyed, so the task is off the list before the job id can be
// taken again.
RunwayApi::Generation::~Generation() {
  // A moved-from Generation has a null `api_`, so only the final owner removes the task.
  if (!api_) return;
  std::lock_guard lock(api_->taskMu_);
  std::erase_if(api_->tasks_, [&](const RunningTask& t) { return t.serial == serial_; });
}

void RunwayApi::Generation::submitted(const std::string& taskId) {
  std::lock_guard lock(api_->taskMu_);
  api_->tasks_.push_back({serial_, job_, taskId});
}

Result<RunwayApi::Generation> RunwayApi::startGeneration(std::string job) {
  auto hold = TRY(jobs_.hold(job, settings_.generationDeadline));
  unsigned long long serial = 0;
  {
    std::lock_guard lock(taskMu_);
    serial = ++nextSerial_;
  }
  return Generation(*this, std::move(hold), std::move(job), serial);
}

void RunwayApi::cancel(const std::string& job) {
  std::string task;
  {
    // The task id is copied before the job is stopped, because the ending generation erases its
    // own entry. The lock is dropped first, as that destructor needs it too and the remote call
    // may last up to `cancelLimit`.
    std::lock_guard lock(taskMu_);
    // An empty name matches no task, so unnamed generations get a remote cancel only through
    // cancelAll.
    auto it = std::ranges::find_if(tasks_, [&](const RunningTask& t) { return !job.empty() && t.job == job; });
    if (it != tasks_.end()) task = it->task;
  }
  jobs_.cancel(job);
  if (!task.empty()) cancelTask(task);
}

void RunwayApi::cancelAll() {
  std::vector<RunningTask> all;
  {
    std::lock_guard lock(taskMu_);
    all = tasks_;
  }
  jobs_.cancelAll();
  for (const auto& running : all) cancelTask(running.task);
}

void RunwayApi::cancelTask(const std::string& task) {
  std::string key = prefs_->runwayAPIKey();
  if (key.empty() || !checkKeyBase(settings_.base, "Runway")) return;
  HttpRequest cancel = request("POST", "/tasks/" + task + "/cancel", key, std::nullopt);
  cancel.timeout = settings_.cancelLimit;
  cancel.stop = shutdown::token();
  // The sink discards the answer's body; the log tells only whether the request got through.
  if (auto sent = client_.stream(cancel, nullptr, [](std::string_view) -> Result<void> { return {}; }); !sent) {
    log::linef("[Runway] Failed to cancel task {}: {}", task, sent.error().message);
    return;
  }
  log::linef("[Runway] Task {} cancel requested", task);
}

HttpRequest RunwayApi::request(const std::string& method, const std::string& path, const std::string& key,
                               const std::optional<std::string>& body) const {
  HttpRequest r{.method = method, .target = path};
  r.headers.emplace_back("Authorization", "Bearer " + key);
  r.headers.emplace_back("X-Runway-Version", kApiVersion);
  if (body) {
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = *body;
  }
  return r;
}

Result<ApiAnswer> RunwayApi::send(const std::string& method, const std::string& path, const std::string& key,
                                  const std::optional<std::string>& body, const Deadline* deadline) {
  HttpRequest r = request(method, path, key, body);
  // Within a generation a request gets only the time left: with 120 s of a 300 s deadline spent,
  // its timeout is 180 s. Without a deadline it gets the full `requestLimit` and only shutdown
  // stops it.
  if (deadline) {
    if (deadline->over()) return fail(ErrorCode::cancelled, "request cancelled");
    r.timeout = deadline->remaining();
    r.stop = deadline->token();
  } else {
    r.timeout = settings_.requestLimit;
    r.stop = shutdown::token();
  }
  auto answer = receiveAnswer(client_, r, settings_.maxJsonAnswer);
  // Just the message is redacted; the error code passes through for callers that branch on it.
  if (!answer) return std::unexpected(Error{keys::redact(answer.error().message), answer.error().code});
  return answer;
}

Result<ApiAnswer> RunwayApi::call(const std::string& method, const std::string& path, const std::string& key,
                                  const std::optional<std::string>& body, const Deadline* deadline,
                                  const CallWords& words) {
  auto answer = send(method, path, key, body, deadline);
  // A deadline that ends during the request shows up as a failed or broken answer, and is reported
  // as a cancellation. An answer that arrived whole is still returned, even if the time has since
  // run out.
  if (deadline && deadline->over() && (!answer || answer->broken)) return fail(ErrorCode::cancelled, words.cancelled);
  if (!answer) return std::unexpected(answer.error().wrap(words.requestFailed));
  if (answer->broken) return std::unexpected(answer->broken->wrap(words.readFailed));
  return answer;
}

Error RunwayApi::handleError(long status, std::string_view body) {
  MappedError mapped = mapRunwayError(status, body);
  if (mapped.rateLimited) progress("Rate limited — please wait", 0, true);
  return Error{std::move(mapped.message), ErrorCode::provider};
}

void RunwayApi::progress(std::string_view status, double percent, bool done) {
  events_.EmitToFrontend<events::RunwayProgressed>(generationProgress(status, percent, done));
}

Result<long> RunwayApi::put(const std::string& address, int fd, unsigned long long size,
                            const std::string& contentType) {
  TRY_VOID(originOf(address));  // an upload address is http(s), nothing else
  HttpRequest r{.method = "PUT", .target = address, .bodyFd = fd, .bodySize = size};
  r.headers.emplace_back("Content-Type", contentType);
  r.timeout = settings_.uploadLimit;
  r.stallTimeout = settings_.uploadStall;
  r.stop = shutdown::token();
  auto head = TRY(outside_.stream(r, nullptr, [](std::string_view) -> Result<void> { return {}; }));
  // An HTTP error is not a failure here: a 403 comes back as the number 403, and the caller must
  // judge it.
  return head.status;
}

Result<ApiAnswer> RunwayApi::fetchResult(const std::string& address, const Deadline& deadline) {
  TRY_VOID(checkResultAddress(settings_.base, address));
  if (deadline.over()) return fail(ErrorCode::cancelled, "request cancelled");
  HttpRequest r{.target = address, .timeout = deadline.remaining(), .stop = deadline.token()};
  return receiveAnswer(outside_, r, settings_.maxImage);
}

// Writes to disk under `maxVideoBytes`, whereas fetchResult holds the whole body in memory under
// `maxImage`. The address is checked first, so a refused one never reaches downloadToFile.
Result<Downloaded> RunwayApi::download(const std::string& address, const Deadline& deadline, const std::string& path,
                                       const DownloadWords& words) {
  TRY_WITH(checkResultAddress(settings_.base, address), words.sendFailed);
  return downloadToFile(
      outside_,
      DownloadRequest{
          .address = address, .base = settings_.base, .refuseWebPage = true, .maxBytes = settings_.maxVideoBytes},
      deadline, path, words);
}

}  // namespace kx::runway
