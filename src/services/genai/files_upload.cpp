/*
 * A file goes to Google in up to three steps that the caller strings together: uploadFile returns
 * a record, awaitActive polls it by name until it leaves PROCESSING, and deleteFile removes it by
 * the same name. The first two share the call's deadline and its wording for transport errors.
 * Each record is read by readGoogleFile, whose check of the name must come before that name is put
 * into a request target.
 */
#include "services/genai/files_upload.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/address.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/shutdown.h"
#include "core/text.h"

namespace kx::genai {

namespace {

// Google's file ids: up to 40 lower-case letters, digits and dashes.
bool plainFileName(std::string_view name) {
  // "files/abc-1" passes; "files/", "files/Abc" and "files/a/b" do not. The 6 below is the length
  // of "files/".
  if (!name.starts_with("files/")) return false;
  std::string_view id = name.substr(6);
  return !id.empty() && id.size() <= 40 &&
         std::ranges::all_of(id, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Ends an upload that stopped moving long before the call's own deadline would.
constexpr std::chrono::seconds kUploadStall{30};
// Bounds how long a removal can hold up its caller, as deleteFile waits for the answer.
constexpr std::chrono::seconds kDeleteLimit{10};

}  // namespace

Result<std::string> uploadAddress(std::string_view base) {
  // Checked before the search for "://", because a base without it would make npos + 3 wrap round
  // to 2 and cut the text in the wrong place.
  TRY_VOID(originOf(base));
  size_t host = base.find("://") + 3;
  size_t path = base.find('/', host);
  if (path == std::string_view::npos) return std::string(base) + "/upload/files";
  // The base's path moves behind "/upload": a path of /v1 becomes /upload/v1/files.
  return fmt::format("{}/upload{}/files", base.substr(0, path), base.substr(path));
}

Result<GoogleFile> readGoogleFile(std::string_view answer, bool wrapped) {
  // Reading inside a lambda lets one TRY_WITH put the same prefix on every failure, from bad JSON
  // to a refused name.
  auto read = [&]() -> Result<GoogleFile> {
    Json parsed = TRY(parseAnswer(answer));
    const Json& record = wrapped ? *TRY(objectOf(parsed, "file")) : parsed;
    GoogleFile file;
    file.name = TRY(textOf(record, "name"));
    file.uri = TRY(textOf(record, "uri"));
    file.mimeType = TRY(textOf(record, "mimeType"));
    file.state = TRY(textOf(record, "state"));
    if (!plainFileName(file.name)) return failf("the file name {} is not \"files/\" and a plain id", quote(file.name));
    return file;
  };
  return TRY_WITH(read(), "failed to read Google's file record");
}

Result<GoogleFile> uploadFile(GoogleApi& api, const FileUpload& upload, const std::string& key,
                              const Deadline& deadline, const CallWords& words) {
  const std::string& base = api.settings().base;
  Json metadata = {{"file", {{"display_name", upload.displayName}}}};
  // Each alone: a return out of a half-built request would leak.
  std::string address = TRY(uploadAddress(base));
  std::string text = TRY(marshal(metadata));
  HttpRequest start{.method = "POST", .target = std::move(address), .body = std::move(text)};
  // The two Header-Content values describe the file to come, not this request, whose own body is
  // just the JSON metadata.
  start.headers = {{"Content-Type", "application/json"},
                   {"X-Goog-Upload-Protocol", "resumable"},
                   {"X-Goog-Upload-Command", "start"},
                   {"X-Goog-Upload-Header-Content-Length", std::to_string(upload.size)},
                   {"X-Goog-Upload-Header-Content-Type", upload.mimeType}};
  auto started = TRY(inWords(api.send(std::move(start), key, deadline), deadline, words));
  if (started.status != 200) return std::unexpected(api.handleAPIError(started.status, started.body));
  std::string session = headerValue(started.headers, "X-Goog-Upload-URL");
  if (session.empty()) return fail("Google's answer to the upload named no upload address");
  // The session address comes from the answer, so it is compared with the base before any of the
  // user's bytes are sent to it. Redirects are off below for the same reason: following one would
  // skip this comparison.
  if (!keyMayGoTo(base, session)) return fail("Google named an upload address on another host");

  if (deadline.over()) return fail(ErrorCode::cancelled, words.cancelled);
  // The session address is the upload's credential: the key stays off it, and so this
  // client never carries the API's headers.
  HttpClient sessionClient("", HttpClient::Options{.followRedirects = false});
  HttpRequest bytes{.method = "POST", .target = session, .bodyFd = upload.fd, .bodySize = upload.size};
  // Offset 0 with "upload, finalize" sends the whole file in one request and closes the upload, so
  // an interrupted transfer is not resumed here.
  bytes.headers = {{"X-Goog-Upload-Offset", "0"}, {"X-Goog-Upload-Command", "upload, finalize"}};
  // The start request has used part of the time, so the transfer gets what is left. The stall
  // limit works beside it and can end the transfer sooner.
  bytes.timeout = deadline.remaining();
  bytes.stallTimeout = kUploadStall;
  bytes.stop = deadline.token();
  auto sent = TRY(inWords(receiveAnswer(sessionClient, bytes, api.settings().maxJsonAnswer), deadline, words));
  if (sent.status != 200) return std::unexpected(api.handleAPIError(sent.status, sent.body));
  return readGoogleFile(sent.body, true);
}

Result<GoogleFile> awaitActive(GoogleApi& api, GoogleFile file, const std::string& key, const Deadline& deadline,
                               const CallWords& words) {
  // A file that is already ACTIVE makes no request at all.
  while (file.state == "PROCESSING") {
    // The wait fails for two reasons that are told apart here: a cancel gives the caller's
    // wording, and time running out gives its own message.
    if (!deadline.waitUntil(Deadline::Clock::now() + api.settings().pollTick)) {
      if (deadline.cancelled()) return fail(ErrorCode::cancelled, words.cancelled);
      return fail("Google was still processing the file when the time for the call ran out");
    }
    auto answer = TRY(inWords(api.get(file.name, key, deadline), deadline, words));
    if (answer.status != 200) return std::unexpected(api.handleAPIError(answer.status, answer.body));
    // The polling answer is the bare record, while the upload's answer wraps it in "file".
    file = TRY(readGoogleFile(answer.body, false));
  }
  if (file.state == "FAILED") return fail("Google could not process the file (its state is FAILED)");
  // An empty or unfamiliar state is an error, so the loop above cannot poll on a state it does not
  // understand.
  if (file.state != "ACTIVE") return failf("Google's file is in an unknown state {}", quote(file.state));
  return file;
}

void deleteFile(GoogleApi& api, const std::string& name, const std::string& key) {
  // The stop token is the shutdown one, not the call's, so cancelling the call does not prevent
  // the removal.
  Deadline deadline(shutdown::token(), Deadline::Clock::now() + kDeleteLimit);
  auto answer = api.send(HttpRequest{.method = "DELETE", .target = "/" + name}, key, deadline);
  // Three layers can fail: no answer at all, an answer marked broken, or a status other than 200.
  // The order matters, as the later tests dereference the answer.
  if (!answer || answer->broken || answer->status != 200) {
    std::string why = !answer           ? answer.error().message
                      : answer->broken ? answer->broken->message
                                       : fmt::format("HTTP {}", answer->status);
    log::linef("[Google] Could not delete {}: {}", name, why);
    return;
  }
  log::linef("[Google] Deleted {}", name);
}

}  // namespace kx::genai
