/*
 * Plays a resumable upload service that keeps each file's size and type but not its bytes. A start
 * request opens a numbered session with the announced size and type; the upload must match it and
 * turns it into a file entry, which lookups report and a delete removes. record() builds the
 * file's JSON and counts down its PROCESSING answers, for the upload's own answer and for lookups
 * alike. Sessions, files and settings share this class's mutex, which the handlers take only after
 * key check and script.
 */
#include "google_files.h"

#include "body_checks.h"
#include "fake_api.h"

namespace kx::fakeapi {

namespace {

Reply invalidUpload(const std::string& message) { return Reply::error(400, message, "INVALID_ARGUMENT"); }

// Mere presence counts, even with an empty value, unlike refuseKey(), which takes an empty key as
// absent.
bool carriesKey(const httplib::Request& request) {
  return request.has_header("x-goog-api-key") || request.has_param("key");
}

Problem checkStartBody(const Json& body) {
  if (body.is_discarded()) return "Invalid JSON payload received.";
  if (auto p = onlyMembers(body, "", {"file"})) return p;
  // Reading a missing member of a const Json is undefined, so absence is settled before
  // body["file"] is used. An empty object is a valid start.
  if (!body.contains("file")) return std::nullopt;
  if (auto p = onlyMembers(body["file"], "file", {"display_name"})) return p;
  return stringMember(body["file"], "file", "display_name", false);
}

}  // namespace

GoogleFiles::GoogleFiles(FakeApi& fake) : fake_(fake) {
  // Both steps of an upload post to this one path; the upload_id in the query tells them apart.
  fake.http().Post("/upload/v1beta/files", [this](const httplib::Request& request, httplib::Response& response) {
    if (request.has_param("upload_id")) return upload(request, response);
    start(request, response);
  });
  // The pattern admits no colon, so "<id>:download" is left to the core's video route.
  fake.http().Get(R"(/v1beta/files/([a-z0-9-]+))", [this](const httplib::Request& request, httplib::Response& response) {
    fake_.record("file", request);
    if (auto refused = fake_.refuseKey(request)) return fake_.answer(*refused, response);
    if (auto scripted = fake_.nextScripted("file")) return fake_.answer(*scripted, response);
    // Held through answer(), which works because these replies have no delay or hang; a sleeping
    // one would block every other file request.
    std::lock_guard lock(mutex_);
    auto it = files_.find(std::string(request.matches[1]));
    if (it == files_.end()) return fake_.answer(Reply::error(404, "File not found.", "NOT_FOUND"), response);
    fake_.answer(Reply{.body = record(it->first, it->second)}, response);
  });
  fake.http().Delete(R"(/v1beta/files/([a-z0-9-]+))", [this](const httplib::Request& request, httplib::Response& response) {
    fake_.record("delete-file", request);
    if (auto refused = fake_.refuseKey(request)) return fake_.answer(*refused, response);
    if (auto scripted = fake_.nextScripted("delete-file")) return fake_.answer(*scripted, response);
    std::lock_guard lock(mutex_);
    if (files_.erase(std::string(request.matches[1])) == 0) {
      return fake_.answer(Reply::error(404, "File not found.", "NOT_FOUND"), response);
    }
    fake_.answer(Reply{.body = "{}"}, response);
  });
  // Each call replaces all three settings: {"fails":true} also puts processingPolls back to 0.
  fake.onControl("files", [this](const Json& body) {
    set({.processingPolls = body.value("processingPolls", 0),
         .fails = body.value("fails", false),
         .foreignUpload = body.value("foreignUpload", false)});
  });
  // set() takes the mutex itself, so it must run before the lock here. The session counter is not
  // reset, so ids from before a reset are not handed out again.
  fake.onReset([this] {
    set({});
    std::lock_guard lock(mutex_);
    sessions_.clear();
    files_.clear();
  });
}

// Stored files are unaffected: each copied its countdown and outcome when it was uploaded.
void GoogleFiles::set(FilesScript script) {
  std::lock_guard lock(mutex_);
  script_ = script;
}

std::vector<std::string> GoogleFiles::stored() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  // The order is that of the ids as text, so "audio-10" comes before "audio-2".
  for (const auto& [id, file] : files_) names.push_back("files/" + id);
  return names;
}

// Only looks, without using up a PROCESSING answer, so a file becomes active through record()
// alone. `mimeType` is written only when the result is true.
bool GoogleFiles::active(const std::string& uri, std::string* mimeType) const {
  std::string prefix = fake_.base() + "/files/";
  if (!uri.starts_with(prefix)) return false;
  std::lock_guard lock(mutex_);
  auto it = files_.find(uri.substr(prefix.size()));
  if (it == files_.end() || it->second.pollsLeft > 0 || it->second.fails) return false;
  if (mimeType) *mimeType = it->second.mimeType;
  return true;
}

std::string GoogleFiles::record(const std::string& id, File& file) const {
  // The state is read before the count drops: with 1 left this answer says PROCESSING, and the
  // next gives the final state. The caller must hold the mutex.
  std::string state = file.pollsLeft > 0 ? "PROCESSING" : file.fails ? "FAILED" : "ACTIVE";
  if (file.pollsLeft > 0) --file.pollsLeft;
  return Json{{"name", "files/" + id},
              {"displayName", "kadrilux-transcription"},
              {"mimeType", file.mimeType},
              {"sizeBytes", std::to_string(file.size)},
              {"uri", fake_.base() + "/files/" + id},
              {"state", state}}
      .dump();
}

void GoogleFiles::start(const httplib::Request& request, httplib::Response& response) {
  fake_.record("upload-start", request);
  if (auto refused = fake_.refuseKey(request)) return fake_.answer(*refused, response);
  if (auto scripted = fake_.nextScripted("upload-start")) return fake_.answer(*scripted, response);
  if (request.get_header_value("X-Goog-Upload-Protocol") != "resumable" ||
      request.get_header_value("X-Goog-Upload-Command") != "start") {
    return fake_.answer(invalidUpload("Expected a resumable upload's start."), response);
  }
  std::string length = request.get_header_value("X-Goog-Upload-Header-Content-Length");
  std::string type = request.get_header_value("X-Goog-Upload-Header-Content-Type");
  // Requiring digits alone turns away signs and blanks before stoull() reads the number.
  if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos || type.empty()) {
    return fake_.answer(invalidUpload("The upload's length and type must be given."), response);
  }
  if (auto problem = checkStartBody(Json::parse(request.body, nullptr, false))) {
    return fake_.answer(invalidUpload(*problem), response);
  }
  std::lock_guard lock(mutex_);
  std::string session = std::to_string(++next_);
  sessions_[session] = {std::stoull(length), type};
  // Both hosts lead to this same server, so a foreign upload still works if the client follows it.
  std::string host = script_.foreignUpload ? "http://localhost:" + std::to_string(fake_.port()) : fake_.origin();
  response.set_header("X-Goog-Upload-URL", host + "/upload/v1beta/files?upload_id=" + session + "&upload_protocol=resumable");
  response.set_header("X-Goog-Upload-Status", "active");
  response.status = 200;
}

void GoogleFiles::upload(const httplib::Request& request, httplib::Response& response) {
  fake_.record("upload", request);
  // The reverse of the other handlers' check: here a key is the mistake, and such a request uses
  // up no scripted reply.
  if (carriesKey(request)) return fake_.answer(invalidUpload("An upload address takes no API key."), response);
  if (auto scripted = fake_.nextScripted("upload")) return fake_.answer(*scripted, response);
  std::lock_guard lock(mutex_);
  auto session = sessions_.find(request.get_param_value("upload_id"));
  if (session == sessions_.end()) return fake_.answer(Reply::error(404, "No such upload.", "NOT_FOUND"), response);
  if (request.get_header_value("X-Goog-Upload-Offset") != "0" ||
      request.get_header_value("X-Goog-Upload-Command") != "upload, finalize") {
    return fake_.answer(invalidUpload("Expected the whole file from offset 0, finalized."), response);
  }
  // The header and the bytes received must both match. A refusal keeps the session, so the client
  // can try the same address again.
  if (request.get_header_value("Content-Length") != std::to_string(session->second.size) ||
      request.body.size() != session->second.size) {
    return fake_.answer(invalidUpload("The upload's length differs from the one announced."), response);
  }
  std::string id = "audio-" + session->first;
  File file{.mimeType = session->second.mimeType, .size = session->second.size,
            .pollsLeft = script_.processingPolls, .fails = script_.fails};
  // The id and the file were copied out of the session above, since erasing it ends the iterator.
  // A second upload to the address then gets 404.
  sessions_.erase(session);
  // Called before the file is stored, so the entry keeps the count already lowered by this answer.
  std::string answer = record(id, file);
  files_[id] = file;
  fake_.answer(Reply{.body = "{\"file\":" + answer + "}"}, response);
}

}  // namespace kx::fakeapi
