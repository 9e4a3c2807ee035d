#include <gtest/gtest.h>

#include <optional>

#include "core/job_slot.h"

namespace kx {
namespace {

JobRefusals testRefusals() { return {.busy = "another job runs", .closing = "closing down"}; }

TEST(JobSlot, AdmitsOneJobAtATime) {
  JobSlot slot(testRefusals());
  {
    auto first = slot.claim();
    ASSERT_TRUE(first);
    auto second = slot.claim();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "another job runs");
    // A moved claim is still the one claim: the slot stays taken until it goes.
    std::optional<JobSlot::Claim> moved(std::move(*first));
    EXPECT_FALSE(slot.claim());
    moved.reset();
    EXPECT_TRUE(slot.claim()) << "the slot is free once its claim is gone";
  }
  EXPECT_FALSE(slot.closing());
}

TEST(JobSlot, LeavingTheJobFiresItsToken) {
  JobSlot slot(testRefusals());
  std::stop_token token;
  {
    auto claim = slot.claim();
    ASSERT_TRUE(claim);
    token = claim->token();
    EXPECT_FALSE(token.stop_requested());
  }
  EXPECT_TRUE(token.stop_requested()) << "nothing the job started may outlive it";
}

TEST(JobSlot, CancelStopsTheRunningJobOnly) {
  JobSlot slot(testRefusals());
  slot.cancel();  // nothing runs: nothing to stop, and the next job is untouched
  std::stop_token cancelled;
  {
    auto claim = slot.claim();
    ASSERT_TRUE(claim);
    cancelled = claim->token();
    EXPECT_FALSE(cancelled.stop_requested());
    slot.cancel();
    EXPECT_TRUE(cancelled.stop_requested());
    EXPECT_FALSE(slot.claim()) << "a cancelled job holds the slot until it has ended";
  }
  auto next = slot.claim();
  ASSERT_TRUE(next);
  EXPECT_FALSE(next->token().stop_requested());
}

TEST(JobSlot, ClosingStopsTheRunningJobAndRefusesEveryLaterOne) {
  JobSlot slot(testRefusals());
  {
    auto claim = slot.claim();
    ASSERT_TRUE(claim);
    slot.close();
    EXPECT_TRUE(claim->token().stop_requested());
    EXPECT_TRUE(slot.closing());
    auto refused = slot.claim();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "closing down") << "closing is said before busy";
  }
  auto later = slot.claim();
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().message, "closing down");
  slot.cancel();  // harmless once closed
}

}  // namespace
}  // namespace kx
