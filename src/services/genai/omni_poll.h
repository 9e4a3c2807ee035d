#pragma once
// What the Omni job makes of each poll of its operation. A job that runs for minutes must
// ride out a flaky network or a briefly failing server, but not forever: five failures in a
// row end it, and any answer that shows the server alive starts the count again.

#include <string>
#include <vector>

#include "core/result.h"

namespace kx::genai {

inline constexpr int kOmniMaxPollFailures = 5;

struct OmniSample {
  std::string uri;
  std::string bytesBase64Encoded;
  std::string mimeType;
};

struct OmniOperation {
  bool done = false;
  std::vector<OmniSample> samples;
  long long errorCode = 0;
  std::string errorMessage;
  std::string errorStatus;
};

// A poll answer read as a strict decoder reads it: a member of the wrong type fails.
Result<OmniOperation> parseOmniOperation(std::string_view body);

// What one poll brought back.
struct PollAttempt {
  enum class Kind { SendFailed, ReadFailed, Answered };
  Kind kind = Kind::Answered;
  Error error;  // SendFailed, ReadFailed
  long status = 0;
  std::string body;
};

struct PollVerdict {
  enum class Next {
    Retry,        // wait for the next tick
    Fail,         // end the job with `error`
    MapApiError,  // end the job through the API error mapping of the answer
    Finished,     // `operation` is done
  };
  Next next = Next::Retry;
  Error error;
  OmniOperation operation;
};

class OmniPollJudge {
 public:
  // `poll` is the poll's number from 1, for the log lines. Cancellation is the caller's
  // to notice first: a send that failed because the job was cancelled is no failure here.
  PollVerdict judge(int poll, const PollAttempt& attempt);
  [[nodiscard]] int failures() const { return failures_; }

 private:
  int failures_ = 0;
};

}  // namespace kx::genai
