#pragma once
// Fakes of the Google Generative Language API (v1beta) and of the Runway developer API (v1)
// on one loopback port, for tests:
// linked into the C++ tests, which run it in process, and wrapped by the small program
// kadrilux-fakeapi for the browser tests. The app never links it.
//
// The core here serves, routes, checks the key the way the real service does ("x-goog-api-key"
// header or "key=" query), records every request, answers scripted replies first, keeps
// long-running operations and serves videos by address. Each API family answers its own
// endpoints in a file of its own (google_images, google_veo, google_omni, registered by model
// method; google_files, the upload routes; runway, which adds its own routes under "/v1").

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "operations.h"
#include "videos.h"

namespace kx::fakeapi {

using Json = nlohmann::json;

class GoogleFiles;
class GoogleImages;
class GoogleSpeech;
class GoogleVeo;
class GoogleOmni;
class Runway;

// One scripted answer.
struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::chrono::milliseconds delay{0};
  bool hang = false;          // never answers; released when the fake stops
  bool closeMidBody = false;  // announces the whole length, sends half, closes
  // Instead of `body`: video-looking bytes made up as they are sent (an MP4's start, then the
  // videos' pattern), `floodBytes` of them or, when 0, without end (until the client goes);
  // sent without a length unless `announcedLength` names one, which may be far more than
  // will ever come.
  bool flood = false;
  unsigned long long floodBytes = 0;
  unsigned long long announcedLength = 0;

  static Reply json(const Json& body, int status = 200);
  // The API's error object: {"error": {"code", "message", "status"}}.
  static Reply error(int status, const std::string& message, const std::string& statusText);
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;     // the raw query text, "" when none
  std::string headerKey; // "x-goog-api-key", "" when absent
  std::string queryKey;  // "key=" of the query, "" when absent
  std::string body;
  httplib::Headers headers;  // all of them, names without regard to case
  [[nodiscard]] Json json() const;  // the body parsed; null when it is not JSON
  // A header's value, "" when absent.
  [[nodiscard]] std::string header(const std::string& name) const;
  [[nodiscard]] bool has(const std::string& name) const { return headers.count(name) > 0; }
};

// What a model method answers when no scripted reply is queued for its route.
using Handler = std::function<Reply(const std::string& model, const Json& body)>;

class FakeApi {
 public:
  explicit FakeApi(std::string key = "fake-google-key");
  ~FakeApi();
  FakeApi(const FakeApi&) = delete;
  FakeApi& operator=(const FakeApi&) = delete;

  // Binds 127.0.0.1 (port 0: any free one) and serves on a thread of its own. Throws when
  // the port cannot be bound.
  void start(int port = 0);
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] std::string origin() const;  // "http://127.0.0.1:PORT"
  [[nodiscard]] std::string base() const;    // origin + "/v1beta", the Google API
  [[nodiscard]] const std::string& key() const { return key_; }
  // A video's address on the API's own host (the key is asked there) and on a storage host
  // of another name ("localhost"), which must never receive the key.
  [[nodiscard]] std::string fileAddress(const std::string& id) const;
  [[nodiscard]] std::string storageAddress(const std::string& id) const;

  // Replies answered, in order, by the next requests of a route before its family's own
  // behaviour. Routes: a model method ("predict", "generateContent", "predictLongRunning"),
  // "operation" (a poll), "download" (a video by address).
  void script(const std::string& route, std::vector<Reply> replies);
  // Every request so far, or only those of one route.
  [[nodiscard]] std::vector<RecordedRequest> requests(const std::string& route = "") const;
  // Forgets scripts, requests, operations, videos and the families' settings.
  void reset();

  // A family answers "POST /v1beta/models/<model>:<method>" for models that `accepts`.
  void onModelMethod(const std::string& method, std::function<bool(const std::string& model)> accepts,
                     Handler handler);
  // The same for requests told apart by their body too (a transcription is a
  // generateContent with audio). Registered before the family that takes the rest.
  void onModelRequest(const std::string& method,
                      std::function<bool(const std::string& model, const Json& body)> accepts, Handler handler);
  // A family's control endpoint for the program: POST /_fake/<name> with a JSON body.
  void onControl(const std::string& name, std::function<void(const Json&)> apply);
  // Called by reset().
  void onReset(std::function<void()> reset);
  // The server itself, for a family whose API is not one of model methods (Runway).
  httplib::Server& http() { return server_; }
  // Records a request under `route`, and the next scripted reply of that route.
  void record(const std::string& route, const httplib::Request& request);
  std::optional<Reply> nextScripted(const std::string& route);
  // The real service's check: a key in the header or the query, and the right one.
  std::optional<Reply> refuseKey(const httplib::Request& request) const;
  // Waits until `until` or until the fake stops; false when it stopped.
  bool sleepUntil(std::chrono::steady_clock::time_point until);

  Operations& operations() { return operations_; }
  Videos& videos() { return videos_; }
  GoogleImages& images() { return *images_; }
  GoogleSpeech& speech() { return *speech_; }
  GoogleFiles& files() { return *files_; }
  GoogleVeo& veo() { return *veo_; }
  GoogleOmni& omni() { return *omni_; }
  Runway& runway() { return *runway_; }

  // Answers a request with a reply: delays, hangs and broken bodies included.
  void answer(const Reply& reply, httplib::Response& response);
  // A reply's flood of bytes (Reply::flood).
  void flood(const Reply& reply, httplib::Response& response);
  // A video of videos() by id, streamed (404 when there is none).
  void serveVideo(const std::string& id, httplib::Response& response, const std::string& contentType = "video/mp4");

 private:
  struct ModelMethod {
    std::function<bool(const std::string& model, const Json& body)> accepts;
    Handler handler;
  };
  void route();

  std::string key_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::map<std::string, std::deque<Reply>> scripts_;
  std::vector<std::pair<std::string, RecordedRequest>> requests_;
  std::multimap<std::string, ModelMethod> methods_;
  std::vector<std::function<void()>> resets_;

  Operations operations_;
  Videos videos_;
  std::unique_ptr<GoogleFiles> files_;
  std::unique_ptr<GoogleSpeech> speech_;  // before images_: it takes the audio requests first
  std::unique_ptr<GoogleImages> images_;
  std::unique_ptr<GoogleVeo> veo_;
  std::unique_ptr<GoogleOmni> omni_;
  std::unique_ptr<Runway> runway_;
};

}  // namespace kx::fakeapi
