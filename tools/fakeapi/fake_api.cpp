/*
 * Runs an HTTP server on a loopback port that gives queued replies first and falls back to
 * registered handlers. A model request is logged, checked for its key, offered to its route's
 * script queue and then to the handlers of its method; the resulting Reply goes through answer(),
 * which turns delays, hangs and cut bodies into real connection behaviour. The script queues, the
 * request log and the stop flag share one mutex, because server threads and the owner's thread
 * both use them. Construction registers the routes, start() binds and serves, and destruction
 * wakes sleeping handlers before joining the thread.
 */
#include "fake_api.h"

#include <algorithm>
#include <stdexcept>

#include "google_files.h"
#include "google_images.h"
#include "google_speech.h"
#include "google_omni.h"
#include "google_veo.h"
#include "runway.h"

namespace kx::fakeapi {

Reply Reply::json(const Json& body, int status) { return Reply{.status = status, .body = body.dump()}; }

// The number goes out twice, as the HTTP status and as "code" in the body, so the two cannot
// disagree.
Reply Reply::error(int status, const std::string& message, const std::string& statusText) {
  return json(Json{{"error", {{"code", status}, {"message", message}, {"status", statusText}}}}, status);
}

std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

Json RecordedRequest::json() const {
  // The last argument turns exceptions off: bad text yields a discarded value, which becomes null
  // here.
  auto parsed = Json::parse(body, nullptr, false);
  return parsed.is_discarded() ? Json() : parsed;
}

namespace {

// Absent members keep Reply's defaults. The flood members are not read, so a script posted as JSON
// cannot ask for a flood; only C++ callers can.
Reply replyFromJson(const Json& j) {
  Reply reply;
  reply.status = j.value("status", 200);
  // A string is sent as its own text, anything else as its JSON: "abc" sends abc, {"a":1} sends
  // {"a":1}.
  if (auto body = j.find("body"); body != j.end()) reply.body = body->is_string() ? body->get<std::string>() : body->dump();
  reply.contentType = j.value("contentType", reply.contentType);
  reply.delay = std::chrono::milliseconds(j.value("delayMs", 0));
  reply.hang = j.value("hang", false);
  reply.closeMidBody = j.value("closeMidBody", false);
  return reply;
}

Json requestToJson(const std::string& route, const RecordedRequest& r) {
  Json headers = Json::object();
  // A header sent twice under the same spelling leaves only its last value, since a JSON object
  // holds one value per name.
  for (const auto& [name, value] : r.headers) headers[name] = value;
  return Json{{"route", route},         {"method", r.method},     {"path", r.path}, {"query", r.query},
              {"headerKey", r.headerKey}, {"queryKey", r.queryKey}, {"body", r.body}, {"headers", headers}};
}

}  // namespace

// The families receive *this while it is still being built. They can register at once because the
// server, the method table and the reset list are declared before them and already exist. route()
// comes last, so the families' own routes are registered ahead of the core's.
FakeApi::FakeApi(std::string key)
    : key_(std::move(key)),
      files_(std::make_unique<GoogleFiles>(*this)),
      speech_(std::make_unique<GoogleSpeech>(*this)),
      images_(std::make_unique<GoogleImages>(*this)),
      veo_(std::make_unique<GoogleVeo>(*this)),
      omni_(std::make_unique<GoogleOmni>(*this)),
      runway_(std::make_unique<Runway>(*this)) {
  route();
}

FakeApi::~FakeApi() {
  {
    // Setting the flag under the mutex keeps a sleeper from testing it, missing the change and
    // then sleeping through the notification.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Sleepers must be woken before the join: a handler still waiting in sleepUntil() would keep its
  // server thread, and so the serving thread, from finishing.
  stopped_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void FakeApi::start(int port) {
  // Both ways of binding end in one rule: port_ is the real port on success and -1 on failure.
  port_ = port == 0 ? server_.bind_to_any_port("127.0.0.1") : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
  if (port_ <= 0) throw std::runtime_error("fake API: cannot bind a loopback port");
  // The wait that follows makes start() return only once the server reports that it is running.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string FakeApi::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string FakeApi::base() const { return origin() + "/v1beta"; }

std::string FakeApi::fileAddress(const std::string& id) const { return base() + "/files/" + id + ":download?alt=media"; }

// Same port and same server as base(), but another host name, so a client that compares hosts sees
// a foreign one.
std::string FakeApi::storageAddress(const std::string& id) const {
  return "http://localhost:" + std::to_string(port_) + "/storage/" + id;
}

// Adds to the queue rather than replacing it: scripting a, then b, answers a first and b second.
void FakeApi::script(const std::string& route, std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  auto& queue = scripts_[route];
  for (auto& reply : replies) queue.push_back(std::move(reply));
}

std::vector<RecordedRequest> FakeApi::requests(const std::string& route) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> out;
  for (const auto& [r, request] : requests_) {
    if (route.empty() || r == route) out.push_back(request);
  }
  return out;
}

// The lock is dropped before the callbacks run. The mutex is not recursive, so a callback that
// used script() or requests() under it would deadlock.
void FakeApi::reset() {
  {
    std::lock_guard lock(mutex_);
    scripts_.clear();
    requests_.clear();
  }
  operations_.clear();
  videos_.clear();
  for (const auto& r : resets_) r();
}

void FakeApi::onModelMethod(const std::string& method, std::function<bool(const std::string&)> accepts,
                            Handler handler) {
  // Wraps the model-only test in the two-argument form and ignores the body, so both kinds share
  // one table.
  onModelRequest(
      method, [accepts = std::move(accepts)](const std::string& model, const Json&) { return accepts(model); },
      std::move(handler));
}

void FakeApi::onModelRequest(const std::string& method,
                             std::function<bool(const std::string& model, const Json& body)> accepts,
                             Handler handler) {
  // A multimap keeps equal keys in order of insertion, so for one method the handler registered
  // first is asked first.
  methods_.emplace(method, ModelMethod{std::move(accepts), std::move(handler)});
}

void FakeApi::onControl(const std::string& name, std::function<void(const Json&)> apply) {
  // `apply` runs on a server thread, so it must do its own locking. It gets any valid JSON, not
  // only objects.
  server_.Post("/_fake/" + name, [apply = std::move(apply)](const httplib::Request& request, httplib::Response& response) {
    auto body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) {
      response.status = 400;
      response.set_content("not JSON", "text/plain");
      return;
    }
    apply(body);
    response.set_content("{}", "application/json");
  });
}

void FakeApi::onReset(std::function<void()> reset) { resets_.push_back(std::move(reset)); }

// Each reply serves one request. It is taken out under the lock, so two simultaneous requests
// cannot get the same one; a queue used up counts as no script.
std::optional<Reply> FakeApi::nextScripted(const std::string& route) {
  std::lock_guard lock(mutex_);
  auto it = scripts_.find(route);
  if (it == scripts_.end() || it->second.empty()) return std::nullopt;
  Reply reply = std::move(it->second.front());
  it->second.pop_front();
  return reply;
}

void FakeApi::record(const std::string& route, const httplib::Request& request) {
  RecordedRequest r;
  r.method = request.method;
  r.path = request.path;
  // Taken from the raw target, so escapes stay as sent: "/a?x=%20" records "x=%20".
  auto q = request.target.find('?');
  r.query = q == std::string::npos ? "" : request.target.substr(q + 1);
  r.headerKey = request.get_header_value("x-goog-api-key");
  r.queryKey = request.get_param_value("key");
  r.body = request.body;
  r.headers = request.headers;
  // Locked only now, so that copying a large body does not hold up other requests.
  std::lock_guard lock(mutex_);
  requests_.emplace_back(route, std::move(r));
}

// No key at all gives 403, a wrong one 400. An empty value counts as absent.
std::optional<Reply> FakeApi::refuseKey(const httplib::Request& request) const {
  std::string header = request.get_header_value("x-goog-api-key");
  std::string query = request.get_param_value("key");
  if (header.empty() && query.empty()) {
    return Reply::error(403,
                        "Method doesn't allow unregistered callers (callers without established identity). Please "
                        "use API Key or other form of API consumer identity to call this API.",
                        "PERMISSION_DENIED");
  }
  // Every key given must be right: a correct header beside a wrong "key=" is still refused.
  if ((!header.empty() && header != key_) || (!query.empty() && query != key_)) {
    return Reply::error(400, "API key not valid. Please pass a valid API key.", "INVALID_ARGUMENT");
  }
  return std::nullopt;
}

// The wait releases the mutex while it sleeps, so other requests go on being recorded and
// answered. Once the fake is stopping, it returns false without waiting.
bool FakeApi::sleepUntil(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  stopped_.wait_until(lock, until, [this] { return stopping_; });
  return !stopping_;
}

// The order of the tests sets what wins: a hang ignores everything else, a delay comes before any
// kind of body, and a flood takes the place of both the body and closeMidBody.
void FakeApi::answer(const Reply& reply, httplib::Response& response) {
  if (reply.hang) {
    // The day is only an upper bound; the destructor normally ends the wait sooner.
    sleepUntil(std::chrono::steady_clock::now() + std::chrono::hours(24));
    response.status = 503;
    return;
  }
  if (reply.delay.count() > 0 && !sleepUntil(std::chrono::steady_clock::now() + reply.delay)) {
    response.status = 503;
    return;
  }
  response.status = reply.status;
  if (reply.flood) return flood(reply, response);
  if (!reply.closeMidBody) {
    response.set_content(reply.body, reply.contentType);
    return;
  }
  // The provider runs after this function has returned, when `reply` may be gone, so it shares
  // ownership of a copy.
  auto body = std::make_shared<std::string>(reply.body);
  response.set_content_provider(body->size(), reply.contentType,
                                [body](size_t offset, size_t, httplib::DataSink& sink) {
                                  // With a 10-byte body the length announced is 10, the first call
                                  // writes 5 bytes, and the call at offset 5 returns false, which
                                  // makes the server drop the connection.
                                  size_t half = body->size() / 2;
                                  if (offset >= half) return false;
                                  return sink.write(body->data() + offset, half - offset);
                                });
}

void FakeApi::flood(const Reply& reply, httplib::Response& response) {
  // The pattern of video 1, its length a block's: enough to tell apart from any real answer.
  const Videos::Entry pattern{.size = size_t{1} << 20, .seed = 1};
  auto piece = [pattern, limit = reply.floodBytes](size_t offset, size_t length) {
    // Needs offset < limit, or the unsigned subtraction would wrap; both providers below test that
    // before calling. With a limit of 100000, the chunked one asks for 65536 bytes and then for
    // 34464.
    if (limit > 0) length = std::min<size_t>(length, limit - offset);
    // The remainder repeats the 1 MiB block without end: offset 1048577 reads from offset 1.
    return Videos::piece(pattern, offset % pattern.size, length);
  };
  if (reply.announcedLength > 0) {
    return response.set_content_provider(
        reply.announcedLength, "video/mp4", [piece, limit = reply.floodBytes](size_t offset, size_t length, httplib::DataSink& sink) {
          if (limit > 0 && offset >= limit) return false;  // closes short of what it announced
          auto bytes = piece(offset, length);
          return sink.write(bytes.data(), bytes.size());
        });
  }
  // Without an announced length the body is chunked, so done() ends it as a complete response
  // instead of a broken one. With a limit of 0 it runs until a write fails.
  response.set_chunked_content_provider("video/mp4", [piece, limit = reply.floodBytes](size_t offset, httplib::DataSink& sink) {
    if (limit > 0 && offset >= limit) {
      sink.done();
      return true;
    }
    auto bytes = piece(offset, size_t{64} << 10);
    return sink.write(bytes.data(), bytes.size());
  });
}

void FakeApi::serveVideo(const std::string& id, httplib::Response& response, const std::string& contentType) {
  auto video = videos_.find(id);
  if (!video) {
    answer(Reply::error(404, "File " + id + " was not found.", "NOT_FOUND"), response);
    return;
  }
  // The provider captures this copy, so a reset() during the transfer does not disturb the stream.
  Videos::Entry entry = *video;
  response.status = 200;
  if (entry.size == 0) return response.set_content("", contentType);  // a provider would be asked for ever
  response.set_content_provider(entry.size, contentType,
                                [entry](size_t offset, size_t length, httplib::DataSink& sink) {
                                  // A 1000-byte entry with closeMidBody announces 1000 bytes,
                                  // sends the first 500 and fails at offset 500.
                                  size_t end = entry.closeMidBody ? entry.size / 2 : entry.size;
                                  if (offset >= end) return false;  // the connection closes short
                                  auto piece = Videos::piece(entry, offset, std::min(length, end - offset));
                                  return sink.write(piece.data(), piece.size());
                                });
}

void FakeApi::route() {
  server_.Post(R"(/v1beta/models/([^/:]+):([A-Za-z]+))", [this](const httplib::Request& request,
                                                               httplib::Response& response) {
    std::string model = request.matches[1];
    std::string method = request.matches[2];
    // Recorded before the key check, so refused requests show up in the log too. The key check in
    // turn precedes the script, so a refused request uses up no scripted reply.
    record(method, request);
    if (auto refused = refuseKey(request)) return answer(*refused, response);
    if (auto scripted = nextScripted(method)) return answer(*scripted, response);
    auto [first, last] = methods_.equal_range(method);
    auto body = Json::parse(request.body, nullptr, false);
    for (auto it = first; it != last; ++it) {
      // Asked before the body is validated, so a predicate must cope with a discarded value. An
      // unknown model therefore gets 404 even with broken JSON, and a handler only ever sees an
      // object.
      if (!it->second.accepts(model, body)) continue;
      if (body.is_discarded() || !body.is_object()) {
        return answer(Reply::error(400, "Invalid JSON payload received.", "INVALID_ARGUMENT"), response);
      }
      return answer(it->second.handler(model, body), response);
    }
    answer(Reply::error(404,
                        "models/" + model + " is not found for API version v1beta, or is not supported for " + method +
                            ". Call ListModels to see the list of available models and their supported methods.",
                        "NOT_FOUND"),
           response);
  });
  server_.Get(R"(/v1beta/files/([^/:]+):download)", [this](const httplib::Request& request, httplib::Response& response) {
    record("download", request);
    if (auto refused = refuseKey(request)) return answer(*refused, response);
    if (auto scripted = nextScripted("download")) return answer(*scripted, response);
    std::string id = request.matches[1];
    // The redirect is looked up only here, so the storage route serves the same id directly and
    // cannot loop.
    if (auto video = videos_.find(id); video && video->redirect) {
      response.status = 302;
      response.set_header("Location", storageAddress(id));
      return;
    }
    serveVideo(id, response);
  });
  // Stands for a storage host of another name ("localhost" rather than the base's
  // "127.0.0.1"): no key is asked, and none should arrive.
  server_.Get(R"(/storage/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
    // Shares the "download" route, so a client that follows the redirect leaves two records under
    // that name.
    record("download", request);
    if (auto scripted = nextScripted("download")) return answer(*scripted, response);
    serveVideo(request.matches[1], response);
  });
  // The capture is the whole operation name, as in "models/m/operations/7", and poll() is asked
  // for exactly that. A refused or scripted answer leaves the operation's state untouched.
  server_.Get(R"(/v1beta/(.+/operations/[^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
    record("operation", request);
    if (auto refused = refuseKey(request)) return answer(*refused, response);
    if (auto scripted = nextScripted("operation")) return answer(*scripted, response);
    auto reply = operations_.poll(request.matches[1]);
    answer(reply ? *reply : Reply::error(404, "Operation not found.", "NOT_FOUND"), response);
  });

  server_.Post("/_fake/script", [this](const httplib::Request& request, httplib::Response& response) {
    auto body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.contains("route") || !body.contains("replies")) {
      response.status = 400;
      response.set_content("expected {\"route\", \"replies\"}", "text/plain");
      return;
    }
    std::vector<Reply> replies;
    // All replies are converted before any is queued, so one that throws leaves the script
    // unchanged.
    for (const auto& r : body["replies"]) replies.push_back(replyFromJson(r));
    script(body["route"].get<std::string>(), std::move(replies));
    response.set_content("{}", "application/json");
  });
  server_.Post("/_fake/reset", [this](const httplib::Request&, httplib::Response& response) {
    reset();
    response.set_content("{}", "application/json");
  });
  // The control addresses record nothing themselves, so reading the log does not change it.
  server_.Get("/_fake/requests", [this](const httplib::Request&, httplib::Response& response) {
    Json out = Json::array();
    std::lock_guard lock(mutex_);
    for (const auto& [r, request] : requests_) out.push_back(requestToJson(r, request));
    response.set_content(out.dump(), "application/json");
  });
}

}  // namespace kx::fakeapi
