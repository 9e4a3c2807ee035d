/*
 * Answers the page's account calls and carries the part that every generation shares: submit a
 * task, check its id, poll it and store the result. The catalogue calls return fixed tables, while
 * the account calls and `submitAndPoll` go through the one `api_`, which also tracks running
 * generations for cancel and shutdown. A generation must be started on `api_` before
 * `submitAndPoll`, because its deadline bounds the submission, the polls and the download alike.
 */
#include "services/runway/service.h"

#include <chrono>

#include "core/address.h"
#include "core/json_read.h"
#include "core/key_redaction.h"
#include "core/log.h"
#include "core/plain_id.h"
#include "core/text.h"
#include "services/provenance/generated_output.h"

namespace kx {

RunwayService::RunwayService(RunwayServiceDeps deps, RunwayServiceSettings settings)
    : api_(std::move(settings.api), std::move(deps.prefs), deps.files, deps.events),
      outputRoot_(std::move(settings.outputRoot)) {}

void RunwayService::bindMethods(MethodTable& methods) { bindPageMethods(methods, this); }

void RunwayService::shutdown() { api_.cancelAll(); }

Result<std::vector<RunwayModel>> RunwayService::GetAvailableModels() { return runway::videoModels(); }

Result<std::vector<RunwayImageModel>> RunwayService::GetAvailableImageModels() { return runway::imageModels(); }

// Tests the key passed in, not the stored one, and checks the base address before sending the key
// to it.
Result<bool> RunwayService::ValidateAPIKey(const std::string& key) {
  TRY_VOID(checkKeyBase(api_.settings().base, "Runway"));
  auto answer = api_.send("GET", "/organization", key, std::nullopt, nullptr);
  if (!answer) return std::unexpected(answer.error().wrap("network error"));
  if (answer->status == 200) return true;
  // A refused key is a normal answer, `false`. Other statuses are errors, so the page can tell a
  // bad key from trouble at the service.
  if (answer->status == 401 || answer->status == 403) return false;
  return failf("unexpected status {}", answer->status);
}

Result<long long> RunwayService::GetCreditBalance() {
  std::string key = TRY(api_.key());
  auto answer = api_.send("GET", "/organization", key, std::nullopt, nullptr);
  if (!answer) return std::unexpected(answer.error().wrap("failed to query organization"));
  if (answer->broken) return std::unexpected(answer->broken->wrap("failed to query organization"));
  if (answer->status != 200) {
    return failf("API error ({}): {}", answer->status, keys::redact(answer->body));
  }
  auto read = [&]() -> Result<long long> {
    Json parsed = TRY(parseAnswer(answer->body));
    long long balance = TRY(integerOf(parsed, "creditBalance"));
    long long credits = TRY(integerOf(parsed, "credits"));
    // A positive `creditBalance` wins; otherwise `credits` is used. A balance of 0 with 120
    // credits gives 120.
    return balance > 0 ? balance : credits;
  };
  return TRY_WITH(read(), "failed to parse response");
}

// Succeeds whether or not a generation with that name is running.
Result<void> RunwayService::CancelGeneration(const std::string& job) {
  api_.cancel(job);
  return {};
}

// The caller keeps `generation` alive for the whole call, since the deadline used throughout is a
// reference into it.
Result<std::string> RunwayService::submitAndPoll(runway::RunwayApi::Generation& generation, const std::string& key,
                                                 const Submission& submission) {
  const Deadline& deadline = generation.deadline();
  auto answer = TRY(api_.call("POST", submission.endpoint, key, submission.body, &deadline,
                              runway::CallWords{.cancelled = submission.cancelled}));
  if (answer.status != 200 && answer.status != 201) {
    return std::unexpected(api_.handleError(answer.status, answer.body));
  }
  auto read = [&]() -> Result<std::string> {
    // An empty id passes this step on purpose, so that it is reported below with the submission's
    // own `noTask` words rather than as a parse failure.
    std::string id = TRY(textOf(TRY(parseAnswer(answer.body)), "id"));
    // Task ids go into request paths; the API's are UUIDs.
    if (!id.empty() && !plainId(id)) return failf("task id {} is not a plain identifier", quote(id));
    return id;
  };
  std::string id = TRY_WITH(read(), "failed to parse task response");
  if (id.empty()) return fail(submission.noTask);
  // Handed over before the first poll, so a cancel during polling has a task to name to Runway.
  // Only then is the task logged and shown as queued.
  generation.submitted(id);
  submission.accepted(id);
  bool image = submission.kind == runway::TaskKind::Image;
  // Capturing by reference works because `pollTask` calls this before it returns, while `image`
  // and `deadline` still exist.
  return runway::pollTask(api_, submission.kind, key, id, deadline, [&](const std::string& address) {
    return image ? takeImage(address, deadline) : takeVideo(address, deadline);
  });
}

std::string RunwayService::outputRoot() const {
  return outputRoot_.empty() ? provenance::generatedOutputRoot() : outputRoot_;
}

long long RunwayService::nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace kx
