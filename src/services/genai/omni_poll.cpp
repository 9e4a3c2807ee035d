/*
 * Turns the outcome of one poll into a decision: wait for the next tick, end the job, or hand over
 * the finished operation. The judge sends nothing itself; its caller passes in each attempt, and a
 * 200 answer goes through parseOmniOperation before anything is decided. Send failures, body read
 * failures and 5xx answers share one count, so two failed sends, two failed reads and then a 503
 * make the five that end a job. That count lives in the object, so each job needs a judge of its
 * own.
 */
#include "services/genai/omni_poll.h"

#include <fmt/format.h>

#include "core/json.h"
#include "core/key_redaction.h"
#include "core/log.h"
#include "core/text.h"
#include "services/genai/api_error.h"
#include "core/json_read.h"

namespace kx::genai {

Result<OmniOperation> parseOmniOperation(std::string_view body) {
  Json answer = TRY(parseAnswer(body));
  OmniOperation op;
  op.done = TRY(flagOf(answer, "done"));
  if (const Json* error = TRY(objectOf(answer, "error"))) {
    op.errorCode = TRY(integerOf(*error, "code"));
    op.errorMessage = TRY(textOf(*error, "message"));
    op.errorStatus = TRY(textOf(*error, "status"));
  }
  const Json* response = TRY(objectOf(answer, "response"));
  const Json* samples = response ? TRY(listOf(*response, "generatedSamples")) : nullptr;
  // An operation without samples is still a valid result: `op` already holds the done flag and the
  // error for the judge to act on.
  if (!samples) return op;
  for (const auto& entry : *samples) {
    if (!entry.is_object()) return fail("generatedSamples: an entry is not an object");
    OmniSample sample;
    // An entry for which this gives null is still added, with empty fields, so `samples` keeps the
    // number and order of the answer's entries.
    if (const Json* video = TRY(objectOf(entry, "video"))) {
      sample.uri = TRY(textOf(*video, "uri"));
      sample.bytesBase64Encoded = TRY(textOf(*video, "bytesBase64Encoded"));
      sample.mimeType = TRY(textOf(*video, "mimeType"));
    }
    op.samples.push_back(std::move(sample));
  }
  return op;
}

PollVerdict OmniPollJudge::judge(int poll, const PollAttempt& attempt) {
  using Next = PollVerdict::Next;
  // To be called after failures_ was raised for this attempt: counts 1 to 4 give Retry and drop
  // the prepared error, the fifth returns it.
  auto failure = [&](Error last) -> PollVerdict {
    if (failures_ < kOmniMaxPollFailures) return {Next::Retry};
    return {Next::Fail, std::move(last)};
  };
  switch (attempt.kind) {
    case PollAttempt::Kind::SendFailed:
      ++failures_;
      log::linef("[Omni] Poll error {}/{} (will retry): {}", failures_, kOmniMaxPollFailures, quote(attempt.error.message));
      return failure(Error{fmt::format("Omni polling failed {} times in a row, giving up. Last error: {}", failures_,
                                       attempt.error.message)});
    case PollAttempt::Kind::ReadFailed:
      ++failures_;
      log::linef("[Omni] Poll body read error {}/{} (will retry): {}", failures_, kOmniMaxPollFailures,
                 quote(attempt.error.message));
      return failure(Error{fmt::format("Omni polling could not read response {} times in a row: {}", failures_,
                                       attempt.error.message)});
    case PollAttempt::Kind::Answered:
      break;
  }
  if (attempt.status >= 500) {
    ++failures_;
    log::linef("[Omni] Server error during poll {}/{} (HTTP {}, retrying): {}", failures_, kOmniMaxPollFailures,
               attempt.status, quote(shortenBody(attempt.body, 300)));
    return failure(
        Error{fmt::format("Omni server returned HTTP {} on {} consecutive polls", attempt.status, failures_)});
  }
  // Any other status but 200, a 404 for instance, ends the job at once whatever the count. The
  // verdict carries no error here, so the caller needs the attempt's status and body for the
  // mapping.
  if (attempt.status != 200) {
    log::linef("[Omni] Poll returned non-retriable HTTP {}: {}", attempt.status, quote(shortenBody(attempt.body)));
    return {Next::MapApiError};
  }
  auto op = parseOmniOperation(attempt.body);
  if (!op) {
    // The server answered, so it is alive: a garbled answer never ends the job by itself.
    log::linef("[Omni] Failed to parse poll response (retrying): {} body={}", quote(op.error().message),
               quote(shortenBody(attempt.body)));
    failures_ = 0;
    return {Next::Retry};
  }
  // Tested before `done`, so a reported error ends the job even if the operation is not marked
  // done.
  if (op->errorCode != 0) {
    std::string message = keys::redact(op->errorMessage);
    std::string status = keys::redact(op->errorStatus);
    log::linef("[Omni] Operation reported error code={} status={} message={}", op->errorCode, quote(status),
               quote(message));
    return {Next::Fail,
            Error{fmt::format("Omni generation failed: {} (code {}, {})", message, op->errorCode, status), ErrorCode::provider}};
  }
  failures_ = 0;
  if (!op->done) {
    log::linef("[Omni] Poll {}: still generating...", poll);
    return {Next::Retry};
  }
  return {Next::Finished, {}, std::move(*op)};
}

}  // namespace kx::genai
