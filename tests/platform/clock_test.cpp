/*
 * Checks the system clock against real time, then swaps in a fake one through installClock and
 * takes it out again. The installed clock is shared by the whole process, so a test that sets it
 * must also remove it.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace kesto::platform {
namespace {

class FakeClock final : public Clock {
 public:
  bool frequency(uint64_t& ticksPerSecond) const override {
    ticksPerSecond = 3579545;
    return true;
  }
  bool counter(uint64_t& ticks) const override {
    // The count starts at 41, so the first reading is 42.
    ticks = ++now_;
    return true;
  }
  void sleepMs(uint32_t milliseconds) const override { slept_ += milliseconds; }
  uint64_t slept() const { return slept_; }

 private:
  mutable uint64_t now_ = 41;
  mutable uint64_t slept_ = 0;
};

TEST(ClockTest, TheSystemClockCountsNanosecondsUpwards) {
  uint64_t frequency = 0;
  ASSERT_TRUE(clock().frequency(frequency));
  EXPECT_EQ(frequency, 1000000000u);
  uint64_t first = 0;
  uint64_t second = 0;
  ASSERT_TRUE(clock().counter(first));
  ASSERT_TRUE(clock().counter(second));
  EXPECT_GE(second, first);
  // monotonicNs() can be compared with counter readings because both count the same nanoseconds.
  EXPECT_GE(monotonicNs(), second);
}

TEST(ClockTest, ASleepLastsAtLeastAsLongAsAsked) {
  const uint64_t start = monotonicNs();
  clock().sleepMs(3);
  EXPECT_GE(monotonicNs() - start, 3000000u);
}

TEST(ClockTest, AnInstalledClockServesUntilItIsRemoved) {
  const FakeClock fake;
  installClock(&fake);
  uint64_t value = 0;
  EXPECT_TRUE(clock().frequency(value));
  EXPECT_EQ(value, 3579545u);
  EXPECT_TRUE(clock().counter(value));
  EXPECT_EQ(value, 42u);
  clock().sleepMs(5);
  EXPECT_EQ(fake.slept(), 5u);
  // Must come before fake goes out of scope, as clock() refers to the installed object itself.
  installClock(nullptr);
  EXPECT_NE(&clock(), &fake);
  EXPECT_TRUE(clock().frequency(value));
  EXPECT_EQ(value, 1000000000u);
}

}  // namespace
}  // namespace kesto::platform
