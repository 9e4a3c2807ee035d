#include "services/genai/omni_poll.h"

#include <fmt/format.h>

#include "core/json.h"
#include "core/log.h"
#include "core/text.h"

namespace kx::genai {
namespace {

// A member that is absent or null is left alone; one of another type fails the decode.
template <typename T>
Result<void> readMember(const Json& object, const char* key, T& field) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return failf("{} must be a boolean", key);
    field = it->template get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return failf("{} must be a string", key);
    field = it->template get<std::string>();
  } else {
    field = TRY_WITH(readNumber<T>(*it), key);
  }
  return {};
}

// The object under `key`, or null when absent; any other type fails.
Result<const Json*> objectMember(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  if (!it->is_object()) return failf("{} must be an object", key);
  return &*it;
}

}  // namespace

Result<OmniOperation> parseOmniOperation(std::string_view body) {
  Json parsed = TRY(parseJsonLimited(body));
  if (!parsed.is_object()) return fail("the answer is not a JSON object");
  OmniOperation op;
  TRY_VOID(readMember(parsed, "done", op.done));
  if (const Json* error = TRY(objectMember(parsed, "error"))) {
    TRY_VOID(readMember(*error, "code", op.errorCode));
    TRY_VOID(readMember(*error, "message", op.errorMessage));
    TRY_VOID(readMember(*error, "status", op.errorStatus));
  }
  if (const Json* response = TRY(objectMember(parsed, "response"))) {
    auto samples = response->find("generatedSamples");
    if (samples != response->end() && !samples->is_null()) {
      if (!samples->is_array()) return fail("generatedSamples must be a list");
      for (const auto& entry : *samples) {
        if (!entry.is_object()) return fail("a generated sample must be an object");
        OmniSample sample;
        if (const Json* video = TRY(objectMember(entry, "video"))) {
          TRY_VOID(readMember(*video, "uri", sample.uri));
          TRY_VOID(readMember(*video, "bytesBase64Encoded", sample.bytesBase64Encoded));
          TRY_VOID(readMember(*video, "mimeType", sample.mimeType));
        }
        op.samples.push_back(std::move(sample));
      }
    }
  }
  return op;
}

PollVerdict OmniPollJudge::judge(int poll, const PollAttempt& attempt) {
  using Next = PollVerdict::Next;
  auto failure = [&](Error last) -> PollVerdict {
    if (failures_ < kOmniMaxPollFailures) return {Next::Retry};
    return {Next::Fail, std::move(last)};
  };
  switch (attempt.kind) {
    case PollAttempt::Kind::SendFailed:
      ++failures_;
      log::linef("[Omni] Poll error {}/{} (will retry): {}", failures_, kOmniMaxPollFailures, attempt.error.message);
      return failure(Error{fmt::format("Omni polling failed {} times in a row, giving up. Last error: {}", failures_,
                                       attempt.error.message)});
    case PollAttempt::Kind::ReadFailed:
      ++failures_;
      log::linef("[Omni] Poll body read error {}/{} (will retry): {}", failures_, kOmniMaxPollFailures,
                 attempt.error.message);
      return failure(Error{fmt::format("Omni polling could not read response {} times in a row: {}", failures_,
                                       attempt.error.message)});
    case PollAttempt::Kind::Answered:
      break;
  }
  if (attempt.status >= 500) {
    ++failures_;
    log::linef("[Omni] Server error during poll {}/{} (HTTP {}, retrying): {}", failures_, kOmniMaxPollFailures,
               attempt.status, shortened(attempt.body, 300));
    return failure(
        Error{fmt::format("Omni server returned HTTP {} on {} consecutive polls", attempt.status, failures_)});
  }
  if (attempt.status != 200) {
    log::linef("[Omni] Poll returned non-retriable HTTP {}: {}", attempt.status, shortened(attempt.body));
    return {Next::MapApiError};
  }
  auto op = parseOmniOperation(attempt.body);
  if (!op) {
    // The server answered, so it is alive: a garbled answer never ends the job by itself.
    log::linef("[Omni] Failed to parse poll response (retrying): {} body={}", op.error().message,
               quote(shortened(attempt.body)));
    failures_ = 0;
    return {Next::Retry};
  }
  if (op->errorCode != 0) {
    log::linef("[Omni] Operation reported error code={} status={} message={}", op->errorCode, op->errorStatus,
               quote(op->errorMessage));
    return {Next::Fail, Error{fmt::format("Omni generation failed: {} (code {}, {})", op->errorMessage, op->errorCode,
                                          op->errorStatus)}};
  }
  failures_ = 0;
  if (!op->done) {
    log::linef("[Omni] Poll {}: still generating...", poll);
    return {Next::Retry};
  }
  return {Next::Finished, {}, std::move(*op)};
}

std::string shortened(std::string_view body, size_t limit) {
  if (body.size() <= limit) return std::string(body);
  return fmt::format("{}...(truncated)", body.substr(0, limit));
}

}  // namespace kx::genai
