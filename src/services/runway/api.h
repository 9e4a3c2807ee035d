#pragma once
// What every Runway call shares: the API base (a setting), the key and where it may go,
// the file-access lease, the generation's job and its task, the remote cancel,
// the request rules (bearer key, version header, JSON type only with a body), the capped
// answer, handleRunwayError, "runway:progress", and the fetching of results, which carry
// none of the API's headers.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api_answer.h"
#include "core/cancel.h"
#include "core/download.h"
#include "core/events.h"
#include "core/http_client.h"
#include "core/result.h"
#include "services/fileaccess/manager.h"

namespace kx {
class PreferencesService;
}

namespace kx::runway {

inline constexpr const char* kProductionBase = "https://api.dev.runwayml.com/v1";
inline constexpr const char* kApiVersion = "2024-11-06";

struct Settings {
  // Scheme, host and "/v1", no closing slash.
  std::string base = kProductionBase;
  std::chrono::milliseconds pollTick{5000};
  // A generation's submission, polls and download.
  std::chrono::milliseconds generationDeadline{std::chrono::seconds(300)};
  // Every other request to the API (organisation, upload creation).
  std::chrono::milliseconds requestLimit{std::chrono::seconds(300)};
  // The transfer of an upload, bound to no generation: it ends when nothing moved for
  // `uploadStall`, or after `uploadLimit` in all (a 100 MiB video on a slow line).
  std::chrono::seconds uploadStall{30};
  std::chrono::milliseconds uploadLimit{std::chrono::minutes(30)};
  std::chrono::milliseconds cancelLimit{std::chrono::seconds(10)};
  // Answers are a few hundred bytes; a larger one fails rather than exhaust memory.
  size_t maxJsonAnswer = size_t{16} << 20;
  // A result image is read whole before it is stored.
  size_t maxImage = size_t{64} << 20;
  // A result video is streamed to its file; a larger one fails its download.
  uint64_t maxVideoBytes = kMaxVideoBytes;
};

// The call's own words for a request that does not get through.
struct CallWords {
  std::string cancelled;                               // the deadline ended
  std::string requestFailed = "API request failed";    // no answer
  std::string readFailed = "failed to read response";  // the body broke off or was too large
};

class RunwayApi {
 public:
  RunwayApi(Settings settings, std::shared_ptr<PreferencesService> prefs, fileaccess::Manager& files,
            FrontendEvents& events);

  [[nodiscard]] const Settings& settings() const { return settings_; }

  // getAPIKey: "Runway API key not configured — set it in AI Generate → API Keys" when none is stored,
  // and a refusal when the base would carry it in the clear.
  Result<std::string> key();
  Result<fileaccess::Release> acquire(const std::vector<std::string>& paths) { return files_.Acquire(paths); }

  // One generation's hold on its job and its task id; leaving it forgets both.
  class Generation {
   public:
    Generation(RunwayApi& api, JobCancels::Hold hold, std::string job, unsigned long long serial)
        : api_(&api), hold_(std::move(hold)), job_(std::move(job)), serial_(serial) {}
    Generation(Generation&& other) noexcept
        : api_(std::exchange(other.api_, nullptr)), hold_(std::move(other.hold_)), job_(std::move(other.job_)),
          serial_(other.serial_) {}
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;
    Generation& operator=(Generation&&) = delete;
    ~Generation();
    [[nodiscard]] const Deadline& deadline() const { return hold_.deadline(); }
    // Stores the accepted task's id for CancelGeneration's remote cancel.
    void submitted(const std::string& taskId);

   private:
    RunwayApi* api_;
    JobCancels::Hold hold_;
    std::string job_;
    unsigned long long serial_;
  };
  // A deadline of settings().generationDeadline, stoppable as `job`; busy while another
  // generation holds the same job id.
  Result<Generation> startGeneration(std::string job);
  // CancelGeneration: ends the request or wait of the generation named `job`, then asks the
  // API to cancel its task (best effort, logged). Nothing when no such generation runs.
  void cancel(const std::string& job);
  // Shutdown: every generation, and every accepted task.
  void cancelAll();

  // A request to "<base><path>" with the API's headers. `body` set: a POST of JSON text.
  // Bound to `deadline`, or else to settings().requestLimit. Errors: the words' messages.
  Result<ApiAnswer> call(const std::string& method, const std::string& path, const std::string& key,
                         const std::optional<std::string>& body, const Deadline* deadline, const CallWords& words);
  // The same without wording: the transport's error, for a caller that retries.
  Result<ApiAnswer> send(const std::string& method, const std::string& path, const std::string& key,
                         const std::optional<std::string>& body, const Deadline* deadline);

  // handleRunwayError: the mapped error, the stored keys cut out of it; for 429
  // "runway:progress" says so first.
  Error handleError(long status, std::string_view body);
  // "runway:progress".
  void progress(std::string_view status, double percent, bool done = false);

  // A PUT of `size` bytes from `fd` to an upload address, with only its Content-Type.
  Result<long> put(const std::string& address, int fd, unsigned long long size, const std::string& contentType);
  // A result address whole (an image), with none of the API's headers, redirects followed.
  // Result addresses must be https or on the base's own origin (checkResultAddress).
  Result<ApiAnswer> fetchResult(const std::string& address, const Deadline& deadline);
  // A result address streamed to `path` (a video, see downloadToFile); a web page is no video.
  Result<Downloaded> download(const std::string& address, const Deadline& deadline, const std::string& path,
                              const DownloadWords& words);

 private:
  HttpRequest request(const std::string& method, const std::string& path, const std::string& key,
                      const std::optional<std::string>& body) const;

  Settings settings_;
  std::shared_ptr<PreferencesService> prefs_;
  fileaccess::Manager& files_;
  FrontendEvents& events_;
  // Never follows redirects: the key header would go along to whatever host they name.
  HttpClient client_;
  // For upload and result addresses, which never get the key.
  HttpClient outside_;
  JobCancels jobs_;
  struct RunningTask {
    unsigned long long serial;  // the generation's, told apart even when nobody named it
    std::string job;
    std::string task;
  };
  // Asks the API to cancel `task`: best effort, logged.
  void cancelTask(const std::string& task);
  std::mutex taskMu_;
  unsigned long long nextSerial_ = 0;
  std::vector<RunningTask> tasks_;
};

// The body as JSON text: "failed to marshal request: ..." for text that is not UTF-8.
Result<std::string> marshal(const OrderedJson& body);

}  // namespace kx::runway
