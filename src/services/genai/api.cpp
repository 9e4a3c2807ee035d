/*
 * Carries the Google calls: JSON posts and polls all pass through send, which checks the
 * destination, attaches the key and applies the deadline. A failure arrives either as the Result's
 * error or as an answer with broken set; posts run both through inWords, while get hands them back
 * raw. Downloads take their own route through downloadToFile with the same client and key header.
 */
#include "services/genai/api.h"

#include "core/address.h"
#include "core/plain_id.h"
#include "core/text.h"
#include "core/progress.h"
#include "services/genai/api_error.h"
#include "services/preferences.h"

namespace kx::genai {

GoogleApi::GoogleApi(Settings settings, std::shared_ptr<PreferencesService> prefs, fileaccess::Manager& files,
                     FrontendEvents& events)
    : settings_(std::move(settings)),
      prefs_(std::move(prefs)),
      files_(files),
      events_(events),
      client_(settings_.base, HttpClient::Options{.followRedirects = false}) {}

Result<std::string> GoogleApi::key() {
  std::string key = prefs_->googleAPIKey();
  if (key.empty()) return fail(ErrorCode::unavailable, "Google API key not configured — set it in AI Generate → API Keys");
  TRY_VOID(checkKeyBase(settings_.base, "Google"));
  return key;
}

Result<fileaccess::Release> GoogleApi::acquire(const std::vector<std::string>& paths) { return files_.Acquire(paths); }

Result<std::string> marshal(const Json& body) {
  try {
    // dump reports text it cannot encode by throwing; the exception is caught here so that callers
    // deal only with a Result.
    return body.dump();
  } catch (const Json::exception& e) {
    return failf("failed to marshal request: {}", e.what());
  }
}

Result<void> checkOperationName(std::string_view name) {
  if (!plainPath(name)) return failf("the service returned an operation name that is not a plain path: {}", quote(name));
  return {};
}

Result<ApiAnswer> GoogleApi::postJson(std::string_view target, const Json& body, const std::string& key,
                                   const Deadline& deadline, const CallWords& words) {
  std::string text = TRY(marshal(body));  // alone: a return out of a half-built call would leak
  return postJsonText(target, std::move(text), key, deadline, words);
}

Result<ApiAnswer> GoogleApi::postJsonText(std::string_view target, std::string body, const std::string& key,
                                       const Deadline& deadline, const CallWords& words) {
  // Targets come without a leading slash, so "models/x:y" goes out as "/models/x:y".
  HttpRequest request{.method = "POST", .target = "/" + std::string(target), .body = std::move(body)};
  request.headers.emplace_back("Content-Type", "application/json");
  return inWords(send(std::move(request), key, deadline), deadline, words);
}

Result<ApiAnswer> inWords(Result<ApiAnswer> answer, const Deadline& deadline, const CallWords& words) {
  // Tested before the other failures, because a deadline that ends mid-request also shows up as a
  // transport error or a broken body. An answer that arrived whole is kept even when the deadline
  // has passed since.
  if (deadline.over() && (!answer || answer->broken)) return fail(ErrorCode::cancelled, words.cancelled);
  if (!answer) return std::unexpected(answer.error().wrap(words.requestFailed));
  if (answer->broken) return std::unexpected(answer->broken->wrap(words.readFailed));
  return answer;
}

Result<ApiAnswer> GoogleApi::get(std::string_view target, const std::string& key, const Deadline& deadline) {
  return send(HttpRequest{.target = "/" + std::string(target)}, key, deadline);
}

Result<ApiAnswer> GoogleApi::send(HttpRequest request, const std::string& key, const Deadline& deadline) {
  if (deadline.over()) return fail(ErrorCode::cancelled, "request cancelled");
  // The target may be a full address, so it is resolved and compared with the base before the key
  // header is added.
  if (!keyMayGoTo(settings_.base, client_.resolve(request.target))) return fail("refused to send the key to another host");
  request.headers.emplace_back("x-goog-api-key", key);
  // Each request gets only what is left of the deadline, so the polls of one job together stay
  // within its single limit; the token lets a cancel end the request sooner.
  request.timeout = deadline.remaining();
  request.stop = deadline.token();
  return receiveAnswer(client_, request, settings_.maxJsonAnswer);
}

// The page and the caller get different texts: for a 429 the event says to wait and try again,
// while the returned error carries the API's own message. Each call sends an event, so call it
// once per failure.
Error GoogleApi::handleAPIError(long status, std::string_view body) {
  MappedError mapped = mapAPIError(status, body);
  events_.EmitToFrontend<events::GenAIFailed>({.message = mapped.eventMessage, .code = mapped.code});
  return Error{mapped.error, ErrorCode::provider};
}

void GoogleApi::progress(std::string_view status, double percent, bool done) {
  events_.EmitToFrontend<events::GenAIProgressed>(generationProgress(status, percent, done));
}

// The limit here is maxVideoBytes, not maxJsonAnswer, since the body is streamed to a file instead
// of being collected in memory.
Result<Downloaded> GoogleApi::download(const std::string& address, const std::string& key, const Deadline& deadline,
                                       const std::string& path, const DownloadWords& words) {
  return downloadToFile(client_,
                        DownloadRequest{.address = address,
                                        .keyHeader = "x-goog-api-key",
                                        .key = key,
                                        .base = settings_.base,
                                        .maxBytes = settings_.maxVideoBytes},
                        deadline, path, words);
}

}  // namespace kx::genai
