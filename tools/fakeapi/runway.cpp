/*
 * Registers HTTP handlers on the fake's server that imitate a media generation service. A creation
 * request is checked, then stored as a task with its own copy of the current script and a result
 * entry in the fake's video store. Polls count up against that copy to choose the task's state,
 * and the final answer points at a result address that looks the task up again by its result id.
 * An upload has to be created and then transferred before a task may refer to it. Settings, tasks
 * and uploads share one mutex, which is not held while a handler sleeps or reads an upload's body.
 */
#include "runway.h"

#include <algorithm>

#include "body_checks.h"
#include "fake_api.h"

namespace kx::fakeapi {

namespace {

constexpr size_t kKeptUpload = size_t{16} << 20;
const std::vector<std::string_view> kImageModels = {"gen4_image", "gen4_image_turbo", "gemini_2.5_flash"};
const std::vector<std::string_view> kVideoModels = {"gen4.5", "gen4_turbo", "gen3a_turbo", "veo3", "veo3.1",
                                                    "veo3.1_fast"};
const std::vector<std::string_view> kImageRatios = {
    "1024:1024", "1080:1080", "1168:880", "1360:768", "1440:1080", "1080:1440", "1808:768", "1920:1080",
    "1080:1920", "2112:912",  "1280:720", "720:1280", "720:720",  "960:720",   "720:960",  "1680:720"};
const std::vector<std::string_view> kVideoRatios = {"1280:720", "720:1280", "1104:832",
                                                    "960:960",  "832:1104", "1584:672"};
// Text-only tasks accept just these two, so "960:960" passes for image_to_video and is refused for
// text_to_video.
const std::vector<std::string_view> kTextOnlyRatios = {"1280:720", "720:1280"};

Reply runwayError(int status, const std::string& message) { return Reply::json({{"error", message}}, status); }

// Gives clients a body that is not JSON, both for failing polls from 500 up and, with status 200,
// for a result that turns out to be a page.
Reply webPage(int status) {
  return Reply{.status = status,
               .body = "<!DOCTYPE html><html><head><title>Error</title></head><body><p>Service unavailable."
                       "</p></body></html>",
               .contentType = "text/html"};
}

}  // namespace

RunwayScript RunwayScript::fromJson(const Json& j) {
  // Starts from the defaults, so a member absent from the JSON returns to its default rather than
  // keeping the value of the previous script.
  RunwayScript s;
  s.failingPolls = j.value("failingPolls", s.failingPolls);
  s.pendingPolls = j.value("pendingPolls", s.pendingPolls);
  s.runningPolls = j.value("runningPolls", s.runningPolls);
  s.neverFinishes = j.value("neverFinishes", false);
  s.failure = j.value("failure", "");
  s.failedWithoutReason = j.value("failedWithoutReason", false);
  s.noOutput = j.value("noOutput", false);
  s.resultBytes = j.value("resultBytes", s.resultBytes);
  s.resultType = j.value("resultType", "");
  s.resultStatus = j.value("resultStatus", 200);
  s.resultHtml = j.value("resultHtml", false);
  s.resultCloseMidBody = j.value("resultCloseMidBody", false);
  s.resultDelay = std::chrono::milliseconds(j.value("resultDelayMs", 0));
  return s;
}

// The handlers registered here and in routes() capture this, so the object must outlive their use
// by the fake's server.
Runway::Runway(FakeApi& fake) : fake_(fake) {
  routes();
  fake.onControl("runway", [this](const Json& j) {
    // Runs on each "runway" control message, so one that carries only credits or an upload status
    // also puts the script back to its defaults.
    setScript(RunwayScript::fromJson(j));
    // Either member triggers the update and the other then becomes 0: {"credits": 40} sets the
    // balance to 0 and the credits to 40.
    if (j.contains("creditBalance") || j.contains("credits")) setCredits(j.value("creditBalance", 0LL), j.value("credits", 0LL));
    if (j.contains("uploadStatus")) {
      setUploadAnswer(j.value("uploadStatus", 200), j.value("uploadStall", false),
                      std::chrono::milliseconds(j.value("uploadWaitMs", 0)));
    }
  });
  // Restores the initial values declared in the header, except for the key and next_. As the
  // counter goes on, an id handed out before a reset is not given to a later task or upload.
  fake.onReset([this] {
    std::lock_guard lock(mutex_);
    script_ = RunwayScript{};
    creditBalance_ = 0;
    credits_ = 250;
    uploadStatus_ = 200;
    uploadStall_ = false;
    uploadWait_ = {};
    withoutRunwayUri_ = false;
    tasks_.clear();
    uploads_.clear();
    uploadOrder_.clear();
    lastTask_.clear();
  });
}

std::string Runway::base() const { return fake_.origin() + "/v1"; }

void Runway::setKey(std::string key) { key_ = std::move(key); }

void Runway::setScript(RunwayScript script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

void Runway::setCredits(long long creditBalance, long long credits) {
  std::lock_guard lock(mutex_);
  creditBalance_ = creditBalance;
  credits_ = credits;
}

void Runway::setUploadAnswer(int status, bool stall, std::chrono::milliseconds wait) {
  std::lock_guard lock(mutex_);
  uploadStatus_ = status;
  uploadStall_ = stall;
  uploadWait_ = wait;
}

void Runway::setUploadWithoutRunwayUri(bool without) {
  std::lock_guard lock(mutex_);
  withoutRunwayUri_ = without;
}

std::vector<RunwayUpload> Runway::uploads() const {
  std::lock_guard lock(mutex_);
  std::vector<RunwayUpload> out;
  // at() finds each id because the creation route adds to the map and the order list under one
  // lock, and a reset clears both together.
  for (const auto& id : uploadOrder_) out.push_back(uploads_.at(id));
  return out;
}

std::string Runway::lastTask() const {
  std::lock_guard lock(mutex_);
  return lastTask_;
}

std::string Runway::resultOf(const std::string& task) const {
  std::lock_guard lock(mutex_);
  auto it = tasks_.find(task);
  return it == tasks_.end() ? "" : it->second.result;
}

Reply Runway::createTask(const std::string& endpoint, const Json& body) {
  // Checks a media address: inline data of the right kind, an upload that arrived, or https.
  auto checkUri = [this](const Json& value, const std::string& where, const char* kind) -> Problem {
    if (!value.is_string()) return where + " must be a string";
    std::string uri = value.get<std::string>();
    if (uri.starts_with("data:")) {
      // The payload starts after the 8 characters of ";base64,". In "data:image/png;base64,AAAA"
      // the marker is found at 14, so the check for valid base64 covers the text from 22 on.
      auto comma = uri.find(";base64,");
      // The slash after the kind belongs to the prefix: a video offered where an image is wanted
      // fails here, whatever its payload.
      if (comma == std::string::npos || !uri.starts_with(std::string("data:") + kind + "/")) {
        return where + " is not a " + kind + " data URI";
      }
      if (!isBase64(std::string_view(uri).substr(comma + 8))) return where + ": invalid base64";
      return std::nullopt;
    }
    if (uri.starts_with("runway://")) {
      // Held only for this lookup. createTask() locks the same non-recursive mutex after
      // validation, so the checks have to run without it.
      std::lock_guard lock(mutex_);
      auto it = uploads_.find(uri.substr(9));
      if (it == uploads_.end() || !it->second.transferred) return where + " names no uploaded file";
      return std::nullopt;
    }
    if (uri.starts_with("https://")) return std::nullopt;
    return where + " must be an https, runway:// or data URI";
  };
  // Called on the spot, so that the first failed check can return its message from any depth. An
  // empty result means the body is acceptable.
  auto problem = [&]() -> Problem {
    bool image = endpoint == "text_to_image";
    bool refine = endpoint == "video_to_video";
    if (image) {
      if (auto p = onlyMembers(body, "", {"model", "promptText", "ratio", "seed", "referenceImages"})) return p;
      if (auto p = oneOf(body, "", "model", kImageModels)) return p;
      if (auto p = oneOf(body, "", "ratio", kImageRatios)) return p;
      if (!body.contains("ratio")) return "ratio is required";
    } else if (refine) {
      if (auto p = onlyMembers(body, "", {"model", "videoUri", "promptText", "seed", "references"})) return p;
      if (body.value("model", "") != "gen4_aleph") return "model must be gen4_aleph";
      if (!body.contains("videoUri")) return "videoUri is required";
      if (auto p = checkUri(body["videoUri"], "videoUri", "video")) return p;
    } else {
      bool withImage = endpoint == "image_to_video";
      if (withImage) {
        if (auto p = onlyMembers(body, "", {"model", "promptText", "ratio", "duration", "seed", "promptImage"})) return p;
        if (!body.contains("promptImage")) return "promptImage is required";
        if (auto p = checkUri(body["promptImage"], "promptImage", "image")) return p;
      } else if (auto p = onlyMembers(body, "", {"model", "promptText", "ratio", "duration", "seed"})) {
        return p;
      }
      if (auto p = oneOf(body, "", "model", kVideoModels)) return p;
      std::string model = body.value("model", "");
      // Both models are in the shared list because image_to_video accepts them; without a prompt
      // image they are turned down here.
      if (!withImage && (model == "gen4_turbo" || model == "gen3a_turbo")) return model + " requires promptImage";
      if (auto p = oneOf(body, "", "ratio", withImage ? kVideoRatios : kTextOnlyRatios)) return p;
      if (auto p = integerIn(body, "", "duration", 1, 10)) return p;
      if (!body.contains("ratio") || !body.contains("duration")) return "ratio and duration are required";
    }
    if (auto p = stringMember(body, "", "promptText", true)) return p;
    if (auto p = integerIn(body, "", "seed", 1, 4294967295L)) return p;
    // The image_to_video and text_to_video member lists above contain neither name, so this block
    // serves only text_to_image and video_to_video.
    const char* listName = image ? "referenceImages" : "references";
    if (body.contains(listName)) {
      const Json& list = body[listName];
      if (!list.is_array() || list.size() != 1) return std::string(listName) + " must hold one reference";
      const Json& ref = list[0];
      // The two endpoints shape a reference differently: an image task may add a "tag", while
      // video_to_video needs a "type" equal to "image".
      if (auto p = onlyMembers(ref, listName, image ? std::initializer_list<std::string_view>{"uri", "tag"}
                                                    : std::initializer_list<std::string_view>{"type", "uri"})) {
        return p;
      }
      if (!image && ref.value("type", "") != "image") return "references[0].type must be image";
      if (!ref.contains("uri")) return std::string(listName) + "[0].uri is required";
      if (auto p = checkUri(ref["uri"], std::string(listName) + "[0].uri", "image")) return p;
    }
    return std::nullopt;
  }();
  if (problem) return runwayError(400, *problem);

  // One lock covers the number, the stored task and lastTask_, so lastTask() does not return an id
  // that resultOf() cannot find yet. Uploads draw on the same counter: "task-1-0b7e" may be
  // followed by "upload-2".
  std::lock_guard lock(mutex_);
  std::string id = "task-" + std::to_string(next_++) + "-0b7e";
  // The task keeps its own copy of the script, so a later setScript() affects new tasks and leaves
  // running ones as they were.
  Task task{script_, endpoint == "text_to_image", 0, false, ""};
  std::string start = script_.resultStart;
  // The eight bytes of the PNG signature, used for an image task when the script sets no start of
  // its own.
  if (start.empty() && task.image) start = std::string("\x89PNG\r\n\x1a\n", 8);
  // The result exists from creation, long before a poll reports it, which lets resultOf() answer
  // for a task that is still pending.
  task.result = fake_.videos().add(script_.resultBytes, script_.resultCloseMidBody, false, std::move(start));
  tasks_[id] = task;
  lastTask_ = id;
  return Reply::json({{"id", id}});
}

Reply Runway::poll(const std::string& id) {
  Task task;
  {
    std::lock_guard lock(mutex_);
    auto it = tasks_.find(id);
    if (it == tasks_.end()) return runwayError(404, "Task not found");
    // Counts the poll before copying, so the copy holds this poll's number, from 1. The answer is
    // then built from the copy without the lock.
    ++it->second.polls;
    task = it->second;
  }
  const RunwayScript& s = task.script;
  int n = task.polls;
  int failing = static_cast<int>(s.failingPolls.size());
  // With failingPolls {503, 429}, one pending and one running poll, polls 1 and 2 get a web page
  // with 503 and a JSON error with 429. Poll 3 becomes n = 1 and is PENDING, poll 4 is RUNNING,
  // and poll 5 ends the task.
  if (n <= failing) {
    int status = s.failingPolls[n - 1];
    return status >= 500 ? webPage(status) : runwayError(status, "Task poll refused");
  }
  n -= failing;
  Json answer = {{"id", id}, {"createdAt", "2026-12-16T05:00:00.000Z"}};
  // Tested before the scripted states, so a cancel also ends a task that never finishes. Failing
  // polls still come first.
  if (task.cancelled) {
    answer["status"] = "CANCELLED";
  } else if (n <= s.pendingPolls) {
    answer["status"] = "PENDING";
  } else if (s.neverFinishes || n <= s.pendingPolls + s.runningPolls) {
    answer["status"] = "RUNNING";
    answer["progress"] = 0.5;
  } else if (!s.failure.empty() || s.failedWithoutReason) {
    answer["status"] = "FAILED";
    // An empty string when failedWithoutReason alone chose this branch; the failure code is
    // present either way.
    answer["failure"] = s.failure;
    answer["failureCode"] = "INTERNAL.BAD_OUTPUT";
  } else {
    answer["status"] = "SUCCEEDED";
    // The address carries the result's id, not the task's, and the result route searches the tasks
    // for it.
    answer["output"] = s.noOutput ? Json::array()
                                  : Json::array({fake_.origin() + "/_result/" + task.result});
  }
  return Reply::json(answer);
}

void Runway::routes() {
  httplib::Server& http = fake_.http();
  // The real service's checks on every API request; nothing when they pass.
  auto refuse = [this](const httplib::Request& request, bool withBody) -> std::optional<Reply> {
    if (request.get_header_value("Authorization") != "Bearer " + key_) {
      return runwayError(401, "Invalid API key. Check the key and try again.");
    }
    if (request.get_header_value("X-Runway-Version") != "2024-11-06") {
      return runwayError(400, "X-Runway-Version header must be 2024-11-06");
    }
    std::string type = request.get_header_value("Content-Type");
    if (withBody && !type.starts_with("application/json")) return runwayError(400, "Content-Type must be JSON");
    // A poll, a cancel or an organization request has no body here, so even a correct JSON content
    // type is refused.
    if (!withBody && request.has_header("Content-Type")) return runwayError(400, "Content-Type without a body");
    return std::nullopt;
  };
  auto parsed = [](const httplib::Request& request) {
    // With exceptions off, malformed text gives a discarded value instead of a throw. Valid JSON
    // that is not an object, such as an array, is refused as well.
    auto body = Json::parse(request.body, nullptr, false);
    return body.is_discarded() || !body.is_object() ? std::optional<Json>() : std::optional<Json>(body);
  };

  http.Post(R"(/v1/(text_to_image|image_to_video|text_to_video|video_to_video))",
            [this, refuse, parsed](const httplib::Request& request, httplib::Response& response) {
              std::string endpoint = request.matches[1];
              // The API routes share this order. Recording comes first so that refused requests
              // are listed too, and a scripted answer needs valid headers but is given before the
              // body is looked at.
              fake_.record(endpoint, request);
              if (auto refused = refuse(request, true)) return fake_.answer(*refused, response);
              if (auto scripted = fake_.nextScripted(endpoint)) return fake_.answer(*scripted, response);
              auto body = parsed(request);
              if (!body) return fake_.answer(runwayError(400, "Invalid JSON body"), response);
              fake_.answer(createTask(endpoint, *body), response);
            });
  http.Get(R"(/v1/tasks/([^/]+))", [this, refuse](const httplib::Request& request, httplib::Response& response) {
    fake_.record("task", request);
    if (auto refused = refuse(request, false)) return fake_.answer(*refused, response);
    if (auto scripted = fake_.nextScripted("task")) return fake_.answer(*scripted, response);
    // Only requests that get this far count as polls; a refused or scripted one does not advance
    // the task's script.
    fake_.answer(poll(request.matches[1]), response);
  });
  http.Post(R"(/v1/tasks/([^/]+)/cancel)", [this, refuse](const httplib::Request& request, httplib::Response& response) {
    fake_.record("cancel", request);
    if (auto refused = refuse(request, false)) return fake_.answer(*refused, response);
    if (auto scripted = fake_.nextScripted("cancel")) return fake_.answer(*scripted, response);
    std::lock_guard lock(mutex_);
    auto it = tasks_.find(request.matches[1]);
    if (it == tasks_.end()) return fake_.answer(runwayError(404, "Task not found"), response);
    // Just a mark: the task and its result stay stored, and the next poll past the failing ones
    // reports CANCELLED.
    it->second.cancelled = true;
    response.status = 204;
  });
  http.Get("/v1/organization", [this, refuse](const httplib::Request& request, httplib::Response& response) {
    fake_.record("organization", request);
    if (auto refused = refuse(request, false)) return fake_.answer(*refused, response);
    if (auto scripted = fake_.nextScripted("organization")) return fake_.answer(*scripted, response);
    std::lock_guard lock(mutex_);
    fake_.answer(Reply::json({{"creditBalance", creditBalance_}, {"credits", credits_}, {"tier", {{"maxMonthlyCreditSpend", 10000}}}}),
                 response);
  });
  http.Post("/v1/uploads", [this, refuse, parsed](const httplib::Request& request, httplib::Response& response) {
    fake_.record("uploads", request);
    if (auto refused = refuse(request, true)) return fake_.answer(*refused, response);
    if (auto scripted = fake_.nextScripted("uploads")) return fake_.answer(*scripted, response);
    auto body = parsed(request);
    if (!body) return fake_.answer(runwayError(400, "Invalid JSON body"), response);
    if (auto p = onlyMembers(*body, "", {"filename", "type"})) return fake_.answer(runwayError(400, *p), response);
    if (auto p = stringMember(*body, "", "filename", true)) return fake_.answer(runwayError(400, *p), response);
    if (auto p = stringMember(*body, "", "type", true)) return fake_.answer(runwayError(400, *p), response);
    std::lock_guard lock(mutex_);
    std::string id = "upload-" + std::to_string(next_++);
    uploads_[id] = RunwayUpload{.id = id, .filename = (*body)["filename"], .type = (*body)["type"]};
    // The map sorts ids as text, with "upload-10" before "upload-2", so this list is what keeps
    // the order of creation.
    uploadOrder_.push_back(id);
    Json answer = {{"id", id},
                   {"uploadUrl", "http://localhost:" + std::to_string(fake_.port()) + "/_upload/" + id},
                   {"fields", Json::object()}};
    if (!withoutRunwayUri_) answer["runwayUri"] = "runway://" + id;
    fake_.answer(Reply::json(answer), response);
  });
  // The upload address: another host name, no key wanted; the bytes are counted as they
  // arrive, never held whole when large.
  http.Put(R"(/_upload/([^/]+))", [this](const httplib::Request& request, httplib::Response& response,
                                         const httplib::ContentReader& content) {
    fake_.record("upload", request);
    std::string id = request.matches[1];
    if (request.has_header("Authorization") || request.has_header("X-Runway-Version")) {
      return fake_.answer(runwayError(400, "the API's headers reached an upload address"), response);
    }
    int status = 200;
    bool stall = false;
    std::chrono::milliseconds wait{0};
    {
      // Copies the settings and lets go of the lock, since the waits below may be long and the
      // other routes need the mutex meanwhile.
      std::lock_guard lock(mutex_);
      if (!uploads_.contains(id)) return fake_.answer(runwayError(404, "no such upload"), response);
      status = uploadStatus_;
      stall = uploadStall_;
      wait = uploadWait_;
    }
    // The wait comes before the content reader is called, so none of the body is consumed until it
    // ends. If the sleep reports false, the transfer is given up with 503.
    if (wait.count() > 0 && !fake_.sleepUntil(std::chrono::steady_clock::now() + wait)) {
      response.status = 503;
      return;
    }
    if (stall) {
      fake_.sleepUntil(std::chrono::steady_clock::now() + std::chrono::hours(1));
      response.status = 503;
      return;
    }
    RunwayUpload received;
    content([&](const char* data, size_t length) {
      // The size grows with every piece, so once one does not fit, no later piece is kept either.
      if (received.size + length <= kKeptUpload) received.bytes.append(data, length);
      received.size += length;
      return true;
    });
    {
      std::lock_guard lock(mutex_);
      RunwayUpload& upload = uploads_[id];
      upload.contentType = request.get_header_value("Content-Type");
      upload.size = received.size;
      // Over the limit only a leading part was collected. Dropping it means the stored bytes are
      // the whole upload or nothing, while the size is the full count; exactly 16 MiB is still
      // kept.
      upload.bytes = received.size <= kKeptUpload ? std::move(received.bytes) : std::string();
      // The body is read and recorded even when the scripted status is an error, but then the
      // upload does not count as arrived and tasks cannot use it.
      upload.transferred = status == 200 || status == 204;
    }
    response.status = status;
  });
  // Result addresses: no key wanted.
  http.Get(R"(/_result/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
    fake_.record("result", request);
    if (request.has_header("Authorization") || request.has_header("X-Runway-Version")) {
      return fake_.answer(runwayError(400, "the API's headers reached a result address"), response);
    }
    if (auto scripted = fake_.nextScripted("result")) return fake_.answer(*scripted, response);
    std::string id = request.matches[1];
    RunwayScript script;
    bool image = false;
    {
      std::lock_guard lock(mutex_);
      // Tasks are keyed by their own id, so finding one by its result takes a search. After a
      // reset there is no match and old addresses answer 404.
      auto it = std::ranges::find_if(tasks_, [&](const auto& entry) { return entry.second.result == id; });
      if (it == tasks_.end()) return fake_.answer(Reply{.status = 404, .body = "NoSuchKey", .contentType = "application/xml"}, response);
      script = it->second.script;
      image = it->second.image;
    }
    // The task's script is applied in a fixed order: delay, then error status, then web page, then
    // the media. A delayed 403 therefore waits first, and resultHtml has no effect unless the
    // status is 200.
    if (script.resultDelay.count() > 0 &&
        !fake_.sleepUntil(std::chrono::steady_clock::now() + script.resultDelay)) {
      response.status = 503;
      return;
    }
    if (script.resultStatus != 200) {
      return fake_.answer(Reply{.status = script.resultStatus, .body = "<Error><Code>AccessDenied</Code></Error>",
                                .contentType = "application/xml"},
                          response);
    }
    if (script.resultHtml) return fake_.answer(webPage(200), response);
    // A scripted type wins even if it does not suit the bytes; otherwise the kind of task decides.
    std::string type = !script.resultType.empty() ? script.resultType : image ? "image/png" : "video/mp4";
    fake_.serveVideo(id, response, type);
  });
}

}  // namespace kx::fakeapi
