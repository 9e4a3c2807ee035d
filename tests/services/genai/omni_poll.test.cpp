/*
 * Feeds hand-made poll attempts to OmniPollJudge and checks the verdicts, the log lines and the
 * parsing of operation JSON, with no network involved. Small builders make the attempts, and a
 * table of cases strings them into sequences that one parameterized test plays through a fresh
 * judge. The judge carries a count of consecutive failures between calls, so the order of attempts
 * within a case decides the result. The last two tests stand apart from the table: one reads
 * captured stderr, the other calls parseOmniOperation directly.
 */
#include <gtest/gtest.h>

#include "core/text.h"

#include "services/genai/omni_poll.h"
#include "support/temp_dir.h"

namespace kx::genai {
namespace {

using Kind = PollAttempt::Kind;
using Next = PollVerdict::Next;

// The error text matters: the table expects it word for word at the end of the give-up message,
// and the log test expects it in quotes.
PollAttempt pollSendFailure() { return {.kind = Kind::SendFailed, .error = Error{"connection refused"}}; }
PollAttempt pollReadFailure() { return {.kind = Kind::ReadFailed, .error = Error{"connection reset"}}; }
// Leaves kind at its default, so status and body alone tell these attempts apart.
PollAttempt pollAnswer(long status, std::string body) { return {.status = status, .body = std::move(body)}; }
PollAttempt pollStillGenerating() { return pollAnswer(200, R"({"name":"operations/1","done":false})"); }

// One row of the table. It needs at least one attempt, because the loop that checks the verdicts
// runs once per attempt.
struct PollCase {
  const char* name;
  std::vector<PollAttempt> attempts;
  Next last;                 // the verdict on the last attempt; all before it are Retry
  const char* error = "";    // for Fail
};

class OmniPollSequence : public ::testing::TestWithParam<PollCase> {};

TEST_P(OmniPollSequence, EndsOnlyWhereItShould) {
  const auto& c = GetParam();
  // A new judge for each row, so failures counted in one case can't carry over into the next.
  OmniPollJudge judge;
  test::CapturedStderr err;  // the retries log; what they say is checked below
  for (size_t i = 0; i < c.attempts.size(); ++i) {
    // Attempts are numbered from 1, while the vector is indexed from 0.
    auto verdict = judge.judge(static_cast<int>(i + 1), c.attempts[i]);
    if (i + 1 < c.attempts.size()) {
      // Stops the case at the first early ending, since verdicts after that would say nothing
      // useful.
      ASSERT_EQ(verdict.next, Next::Retry) << "attempt " << i + 1;
      continue;
    }
    EXPECT_EQ(verdict.next, c.last);
    if (c.last == Next::Fail) {
      // Compares the whole message, so a change of wording in the judge must be matched in the
      // table.
      EXPECT_EQ(verdict.error.message, c.error);
    }
  }
  err.finish();
}

std::vector<PollAttempt> repeated(int n, const PollAttempt& attempt) { return std::vector<PollAttempt>(n, attempt); }
// Takes the left side by value and appends to that copy, which lets the table chain several runs
// in one expression.
std::vector<PollAttempt> operator+(std::vector<PollAttempt> a, const std::vector<PollAttempt>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Five failures in a row end the job, whatever their kinds: 2 send, 2 read and 1 HTTP 500 make 5,
// and the last one picks the message. In the first row 4 failures, an answer and 4 more never
// reach 5; without the reset, attempt 6 would fail. Unparsable 200 answers also reset the count,
// so that row stays at Retry for all 29 attempts. The lambda at the end turns each name into a
// test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, OmniPollSequence,
    ::testing::Values(
        PollCase{"FourSendFailuresThenAnAnswerResetTheCount",
                 repeated(4, pollSendFailure()) + repeated(1, pollStillGenerating()) + repeated(4, pollSendFailure()) +
                     repeated(1, pollAnswer(200, R"({"done":true})")),
                 Next::Finished},
        PollCase{"FiveSendFailuresInARowEndTheJob", repeated(5, pollSendFailure()), Next::Fail,
                 "Omni polling failed 5 times in a row, giving up. Last error: connection refused"},
        PollCase{"FiveUnreadableBodiesEndTheJob", repeated(5, pollReadFailure()), Next::Fail,
                 "Omni polling could not read response 5 times in a row: connection reset"},
        PollCase{"FiveServerErrorsEndTheJob", repeated(4, pollAnswer(503, "busy")) + repeated(1, pollAnswer(502, "bad gateway")),
                 Next::Fail, "Omni server returned HTTP 502 on 5 consecutive polls"},
        PollCase{"FailuresOfEveryKindCountTogether",
                 repeated(2, pollSendFailure()) + repeated(2, pollReadFailure()) + repeated(1, pollAnswer(500, "")), Next::Fail,
                 "Omni server returned HTTP 500 on 5 consecutive polls"},
        PollCase{"AGarbledAnswerResetsTheCountAndNeverEndsTheJob",
                 repeated(4, pollSendFailure()) + repeated(1, pollAnswer(200, "<html>")) + repeated(4, pollSendFailure()) +
                     repeated(20, pollAnswer(200, R"({"done":"yes"})")),
                 Next::Retry},
        PollCase{"AClientErrorGoesToTheErrorMapping", repeated(3, pollSendFailure()) + repeated(1, pollAnswer(404, "{}")),
                 Next::MapApiError},
        PollCase{"AnOperationErrorEndsTheJob",
                 repeated(1, pollAnswer(200, R"({"done":true,"error":{"code":3,"message":"bad prompt","status":"INVALID_ARGUMENT"}})")),
                 Next::Fail, "Omni generation failed: bad prompt (code 3, INVALID_ARGUMENT)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OmniPollJudge, LogsEachFailureWithItsCount) {
  OmniPollJudge judge;
  test::CapturedStderr err;
  (void)judge.judge(1, pollSendFailure());
  (void)judge.judge(2, pollReadFailure());
  (void)judge.judge(3, pollAnswer(503, std::string(400, 'h')));
  (void)judge.judge(4, pollAnswer(200, "nope"));
  (void)judge.judge(5, pollStillGenerating());
  // Capture ends before the checks, so the text is complete when it is searched.
  std::string log = err.finish();
  // Each line is looked up as a substring, so neither their order nor extra output is checked. The
  // n/5 figure is the failure count, while "Poll 5" shows the attempt number passed in.
  for (const std::string& expected : {
           std::string("[Omni] Poll error 1/5 (will retry): \"connection refused\"\n"),
           std::string("[Omni] Poll body read error 2/5 (will retry): \"connection reset\"\n"),
           // The body, already shortened, is cut again at what a message may echo.
           "[Omni] Server error during poll 3/5 (HTTP 503, retrying): \"" + std::string(kMaxEchoedChars, 'h') + "\"...\n",
           std::string("[Omni] Failed to parse poll response (retrying): \"not valid JSON\" body=\"nope\"\n"),
           std::string("[Omni] Poll 5: still generating...\n"),
       }) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\nin:\n" << log;
  }
  // Three failures were counted, then answers with status 200 brought the count back to 0.
  EXPECT_EQ(judge.failures(), 0);
}

TEST(OmniOperation, ReadsSamplesAndRefusesWrongTypes) {
  // One sample points to its video by uri, the other carries it inline as base64.
  auto op = parseOmniOperation(R"({"done":true,"response":{"generatedSamples":[
      {"video":{"uri":"https://x/v.mp4","mimeType":"video/mp4"}},{"video":{"bytesBase64Encoded":"AAAA"}}]}})");
  ASSERT_TRUE(op) << op.error().message;
  EXPECT_TRUE(op->done);
  ASSERT_EQ(op->samples.size(), 2u);
  EXPECT_EQ(op->samples[0].uri, "https://x/v.mp4");
  EXPECT_EQ(op->samples[0].mimeType, "video/mp4");
  EXPECT_EQ(op->samples[1].bytesBase64Encoded, "AAAA");

  // Wrong types are refused at every level, from the top-level array down to a numeric uri; a
  // fractional code and cut-off JSON fail too.
  for (const char* bad : {R"([])", R"({"done":1})", R"({"error":{"code":"3"}})", R"({"error":{"code":1.5}})",
                          R"({"response":{"generatedSamples":{}}})", R"({"response":{"generatedSamples":[1]}})",
                          R"({"response":{"generatedSamples":[{"video":{"uri":7}}]}})", "{\"done\":tr"}) {
    EXPECT_FALSE(parseOmniOperation(bad)) << bad;
  }
  // An explicit null is accepted like a missing field: not done, and no samples.
  auto empty = parseOmniOperation(R"({"done":null,"response":null,"error":null})");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->done);
  EXPECT_TRUE(empty->samples.empty());
}

}  // namespace
}  // namespace kx::genai
