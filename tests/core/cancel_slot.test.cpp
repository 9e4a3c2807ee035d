// The cancel slot: a hold that replaces another stops it; one that only holds does not;
// a replaced hold leaving does not clear its successor.

#include <gtest/gtest.h>

#include <optional>

#include "core/cancel.h"

namespace kx {
namespace {

using std::chrono::minutes;

TEST(CancelSlot, ReplaceStopsTheEarlierHoldAndKeepsItsOwn) {
  CancelSlot slot;
  auto first = slot.hold(minutes(1));
  auto second = slot.replace(minutes(1));
  EXPECT_TRUE(first.deadline().cancelled());
  EXPECT_FALSE(second.deadline().cancelled());
  {
    auto third = slot.hold(minutes(1));  // holding alone leaves the one before running
    EXPECT_FALSE(second.deadline().cancelled());
  }
  auto fourth = slot.replace(minutes(1));
  EXPECT_FALSE(second.deadline().cancelled());  // the slot was empty once the third left
  slot.cancel();
  EXPECT_TRUE(fourth.deadline().cancelled());
}

TEST(CancelSlot, AnOvertakenHoldLeavingDoesNotFreeTheSlot) {
  CancelSlot slot;
  std::optional<CancelSlot::Hold> first(slot.replace(minutes(1)));
  auto second = slot.replace(minutes(1));
  first.reset();
  slot.cancel();
  EXPECT_TRUE(second.deadline().cancelled());
}

}  // namespace
}  // namespace kx
