#pragma once
// What every Google call shares: the API base (a setting), the key, the file-access lease,
// the jobs the page cancels by name, the JSON request with the call's own words for its failures, the error
// mapping with its "genai:error" event, "genai:progress", and the streamed download.
// The image, Veo and Omni calls are built on this and nothing else of the network.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api_answer.h"
#include "core/events.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/result.h"
#include "services/fileaccess/manager.h"
#include "core/cancel.h"
#include "core/download.h"

namespace kx {
class PreferencesService;
}

namespace kx::genai {

inline constexpr const char* kProductionBase = "https://generativelanguage.googleapis.com/v1beta";

struct Settings {
  // Scheme, host and "/v1beta", no closing slash.
  std::string base = kProductionBase;
  // Between the polls of a long-running job.
  std::chrono::milliseconds pollTick{5000};
  std::chrono::milliseconds imageDeadline{std::chrono::seconds(120)};
  std::chrono::milliseconds jobDeadline{std::chrono::seconds(300)};
  // A JSON answer larger than this fails the call rather than exhaust memory. Far above
  // any real one: an inline 8-second video is a few tens of MiB of base64.
  size_t maxJsonAnswer = size_t{256} << 20;
  // A video streamed from an address (Veo, Omni) larger than this fails its download.
  uint64_t maxVideoBytes = kMaxVideoBytes;
};

// The call's own words for each way its request fails.
struct CallWords {
  std::string cancelled;                          // the deadline ended
  std::string requestFailed = "API request failed";  // no answer
  std::string readFailed = "failed to read response";  // the body broke off or was too large
};

class GoogleApi {
 public:
  GoogleApi(Settings settings, std::shared_ptr<PreferencesService> prefs, fileaccess::Manager& files,
            FrontendEvents& events);

  [[nodiscard]] const Settings& settings() const { return settings_; }
  // For the calls that send events of their own ("omni:*") and read other preferences.
  FrontendEvents& events() { return events_; }
  PreferencesService& prefs() { return *prefs_; }

  // The Google key: "Google API key not configured — set it in AI Generate → API Keys" when none is
  // stored, and a refusal when the base would carry it in the clear (checkKeyBase).
  Result<std::string> key();
  // The lease on a call's input files; its error is the manager's, unchanged.
  Result<fileaccess::Release> acquire(const std::vector<std::string>& paths);

  // A deadline of `limit` for one call's whole network work, stoppable as `job` (see
  // JobCancels: a second call under a running job's id is refused as busy).
  Result<JobCancels::Hold> hold(std::string job, std::chrono::milliseconds limit) {
    return jobs_.hold(std::move(job), limit);
  }
  // CancelGeneration: ends the pending request or wait of the call named `job`.
  void cancel(const std::string& job) { jobs_.cancel(job); }
  // Shutdown: every call's.
  void cancelAll() { jobs_.cancelAll(); }

  // POSTs `body` to "<base>/<target>" (target: "models/<id>:<method>") with the key in
  // "x-goog-api-key". Errors: "failed to marshal request: ..." and the words' messages.
  Result<ApiAnswer> postJson(std::string_view target, const Json& body, const std::string& key,
                          const Deadline& deadline, const CallWords& words);
  // The same with a body already written as JSON text (the Omni body, built as text so
  // its inline files are never held twice).
  Result<ApiAnswer> postJsonText(std::string_view target, std::string body, const std::string& key,
                              const Deadline& deadline, const CallWords& words);
  // A GET of "<base>/<target>" (an operation's poll). Errors are the transport's own, for
  // the caller to word (it tells a cancel by the deadline); a body that broke off comes
  // back in `broken`.
  Result<ApiAnswer> get(std::string_view target, const std::string& key, const Deadline& deadline);

  // handleAPIError: sends "genai:error" with the mapped code and text, then returns the
  // mapped error.
  Error handleAPIError(long status, std::string_view body);
  // "genai:progress".
  void progress(std::string_view status, double percent, bool done = false);

  // A video address, streamed to `path` (see downloadToFile).
  Result<Downloaded> download(const std::string& address, const std::string& key, const Deadline& deadline,
                              const std::string& path, const DownloadWords& words);

 // Any request with the key: a target under the base, or a full address on the base's own
  // origin (the files upload, which lives beside the base's path). Errors as get's.
  Result<ApiAnswer> send(HttpRequest request, const std::string& key, const Deadline& deadline);

 private:

  Settings settings_;
  std::shared_ptr<PreferencesService> prefs_;
  fileaccess::Manager& files_;
  FrontendEvents& events_;
  // Never follows redirects: the key header would go along to whatever host they name.
  HttpClient client_;
  JobCancels jobs_;
};

// A collected answer in the call's words: its cancelled when the deadline ended while
// waiting, else its request failed (no answer) or read failed (the body broke off).
Result<ApiAnswer> inWords(Result<ApiAnswer> answer, const Deadline& deadline, const CallWords& words);

// The body as JSON: "failed to marshal request: ..." for text that is not UTF-8.
Result<std::string> marshal(const Json& body);

// An operation's name goes into the address of its polls and into log lines: it must be
// plain ids joined by '/' (plainPath), like "models/veo-3.1/operations/abc".
Result<void> checkOperationName(std::string_view name);

}  // namespace kx::genai
