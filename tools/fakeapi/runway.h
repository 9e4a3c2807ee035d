#pragma once
// The Runway developer API (v1) beside the Google one: task creation for the four
// endpoints, task polls answered as the current script says, the remote cancel (recorded),
// uploads with an upload address served by the same fake, the organisation's credits, and
// result addresses that can be slow, fail, break off or be a web page.
//
// The key is checked as the real service checks it: "Authorization: Bearer <key>" and the
// "X-Runway-Version" header on every API request, "Content-Type: application/json" with a
// body and never without one. Upload addresses stand on another host name ("localhost"),
// result addresses on the API's own origin (the only plain-http host the app fetches a
// result from); both refuse any request that carries the key.
//
// Routes, for FakeApi::script and requests(): "text_to_image", "image_to_video",
// "text_to_video", "video_to_video", "task" (a poll), "cancel", "uploads" (creation),
// "upload" (the transfer), "organization", "result".

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kx::fakeapi {

class FakeApi;
struct Reply;

struct RunwayScript {
  std::vector<int> failingPolls;  // the statuses of the first polls (5xx: a web page)
  int pendingPolls = 0;           // then "PENDING" this often
  int runningPolls = 1;           // then "RUNNING" this often
  bool neverFinishes = false;     // "RUNNING" for ever
  std::string failure;            // non-empty: the task ends "FAILED" with it
  bool failedWithoutReason = false;  // the task ends "FAILED" with an empty "failure"
  bool noOutput = false;          // "SUCCEEDED" with an empty "output"
  // The result behind the output address.
  size_t resultBytes = 4096;
  std::string resultType;         // its Content-Type; "": "video/mp4", or "image/png" for an image task
  std::string resultStart;        // its first bytes; "": a PNG's for an image task, an MP4's for a video
  int resultStatus = 200;
  bool resultHtml = false;        // a web page with status 200
  bool resultCloseMidBody = false;
  std::chrono::milliseconds resultDelay{0};

  static RunwayScript fromJson(const nlohmann::json& j);
};

// What an upload address received.
struct RunwayUpload {
  std::string id;
  std::string filename;       // from the creation
  std::string type;           // the creation's "type"
  std::string contentType;    // of the transfer
  size_t size = 0;
  std::string bytes;          // kept only up to 16 MiB: a large upload is counted, not held
  bool transferred = false;
};

class Runway {
 public:
  explicit Runway(FakeApi& fake);

  // origin + "/v1".
  [[nodiscard]] std::string base() const;
  [[nodiscard]] const std::string& key() const { return key_; }
  void setKey(std::string key);

  void setScript(RunwayScript script);
  // The organisation's answer.
  void setCredits(long long creditBalance, long long credits);
  // How an upload address answers its transfer; a stall reads nothing until the fake stops,
  // a wait reads nothing for that long first (the sender is held with the socket full).
  void setUploadAnswer(int status, bool stall = false, std::chrono::milliseconds wait = {});
  // Upload creations answer without "runwayUri".
  void setUploadWithoutRunwayUri(bool without);

  [[nodiscard]] std::vector<RunwayUpload> uploads() const;
  // The id of the latest task created ("" before any), and its result's video entry id.
  [[nodiscard]] std::string lastTask() const;
  [[nodiscard]] std::string resultOf(const std::string& task) const;

 private:
  struct Task {
    RunwayScript script;
    bool image = false;
    int polls = 0;
    bool cancelled = false;
    std::string result;  // the Videos entry behind its output address
  };
  void routes();
  Reply createTask(const std::string& endpoint, const nlohmann::json& body);
  Reply poll(const std::string& id);

  FakeApi& fake_;
  std::string key_ = "fake-runway-key";
  mutable std::mutex mutex_;
  RunwayScript script_;
  long long creditBalance_ = 0;
  long long credits_ = 250;
  int uploadStatus_ = 200;
  bool uploadStall_ = false;
  std::chrono::milliseconds uploadWait_{0};
  bool withoutRunwayUri_ = false;
  std::map<std::string, Task> tasks_;
  std::map<std::string, RunwayUpload> uploads_;
  std::vector<std::string> uploadOrder_;
  std::string lastTask_;
  int next_ = 1;
};

}  // namespace kx::fakeapi
