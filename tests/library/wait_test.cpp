// kestoWaitAtLeast on fake counters: how many ticks each wait spins for, how often
// it reads the counter, and that it never sleeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "kesto/kesto.h"
#include "kesto/library/wait.h"
#include "platform/clock.h"

namespace kesto::library {
namespace {

// A counter that advances by step at every reading, from start; without a frequency
// it is a machine without a high-resolution counter, whose readings fail.
class FakeClock : public platform::Clock {
 public:
  FakeClock(std::optional<uint64_t> hz, uint64_t start, uint64_t step)
      : hz_(hz), next_(start), step_(step) {}
  bool frequency(uint64_t& ticksPerSecond) const override {
    ++frequencyQueries;
    if (!hz_) return false;
    ticksPerSecond = *hz_;
    return true;
  }
  bool counter(uint64_t& ticks) const override {
    readings.push_back(next_);
    ticks = next_;
    next_ += step_;
    return hz_.has_value();
  }
  void sleepMs(uint32_t) const override { ++sleeps; }

  // Ticks from the first reading to the last.
  uint64_t spanned() const { return readings.back() - readings.front(); }

  mutable std::vector<uint64_t> readings;
  mutable int frequencyQueries = 0;
  mutable int sleeps = 0;

 private:
  std::optional<uint64_t> hz_;
  mutable uint64_t next_;
  uint64_t step_;
};

class WaitTest : public testing::Test {
 protected:
  void SetUp() override { forgetCounterRate(); }
  void TearDown() override {
    platform::installClock(nullptr);
    forgetCounterRate();
  }
};

struct WaitCase {
  const char* name;
  std::optional<uint64_t> hz;
  uint64_t start;
  uint64_t step;
  uint32_t microseconds;
  uint64_t ticks;  // the wait's length in counter ticks
};

constexpr uint64_t kNearWrap = UINT64_MAX - 99;

const WaitCase kWaits[] = {
    {"10 MHz", 10000000, 1000, 1, 20, 200},
    {"3.579545 MHz: 4 ticks per us", 3579545, 1000, 1, 1, 4},
    {"3.579545 MHz, 10 us", 3579545, 1000, 1, 10, 40},
    {"1.193182 MHz: 1 tick per us", 1193182, 1000, 1, 7, 7},
    {"the system's 1 GHz", 1000000000, 1000, 1, 5, 5000},
    {"exactly 500 kHz rounds to 1 tick per us", 500000, 1000, 1, 3, 3},
    {"counter wrapping round", 10000000, kNearWrap, 1, 20, 200},
    {"a counter that jumps", 10000000, 1000, 7, 20, 200},
    {"the longest wait", 10000000, 0, 10000000000u, UINT32_MAX, 42949672950u},
    {"0 us", 10000000, 1000, 1, 0, 0},
    {"0 us on a counter that stands still", 10000000, 1000, 0, 0, 0},
    // Below 500 kHz: whole ticks, rounded up, so that no wait is shorter than asked.
    {"100 kHz, 25 us: 2.5 ticks", 100000, 1000, 1, 25, 3},
    {"100 kHz, 10 us", 100000, 1000, 1, 10, 1},
    {"100 kHz, 1 us", 100000, 1000, 1, 1, 1},
    {"100 kHz, 0 us", 100000, 1000, 1, 0, 0},
    {"499999 Hz, 3 us", 499999, 1000, 1, 3, 2},
    {"32768 Hz, 1000 us", 32768, 1000, 1, 1000, 33},
    // Without a counter every wait ends after one reading.
    {"no counter", std::nullopt, 1000, 1, 20, 0},
    {"no counter, 0 us", std::nullopt, 1000, 1, 0, 0},
    {"no counter, the longest wait", std::nullopt, 1000, 1, UINT32_MAX, 0},
    {"a frequency of 0", 0, 1000, 1, 20, 0},
};

TEST_F(WaitTest, SpinsOnTheCounterForTheRoundedTicks) {
  for (const WaitCase& c : kWaits) {
    SCOPED_TRACE(c.name);
    FakeClock clock(c.hz, c.start, c.step);
    platform::installClock(&clock);
    forgetCounterRate();
    kestoWaitAtLeast(c.microseconds);
    platform::installClock(nullptr);

    // The start, then readings until the deadline is reached; at least one of them.
    const uint64_t loopReadings = c.ticks == 0 ? 1 : (c.ticks + c.step - 1) / c.step;
    EXPECT_EQ(clock.readings.size(), 1 + loopReadings);
    EXPECT_EQ(clock.spanned(), loopReadings * c.step);
    EXPECT_EQ(clock.frequencyQueries, 1);
    EXPECT_EQ(clock.sleeps, 0);
  }
}

TEST_F(WaitTest, TheRateIsMeasuredOncePerProcess) {
  FakeClock first(10000000, 0, 1);
  platform::installClock(&first);
  kestoWaitAtLeast(1);
  EXPECT_EQ(first.spanned(), 10u);

  // Another counter is waited on at the rate measured first.
  FakeClock second(1000000, 0, 1);
  platform::installClock(&second);
  kestoWaitAtLeast(1);
  kestoWaitAtLeast(2);
  EXPECT_EQ(second.frequencyQueries, 0);
  EXPECT_EQ(second.readings.size(), 2u + 10u + 20u);
  EXPECT_EQ(first.frequencyQueries, 1);

  forgetCounterRate();
  FakeClock third(1000000, 0, 1);
  platform::installClock(&third);
  kestoWaitAtLeast(2);
  EXPECT_EQ(third.spanned(), 2u);
}

TEST_F(WaitTest, NoCounterIsMeasuredOnceToo) {
  FakeClock none(std::nullopt, 0, 1);
  platform::installClock(&none);
  for (const uint32_t us : {1u, 500u, 5500u}) kestoWaitAtLeast(us);
  EXPECT_EQ(none.frequencyQueries, 1);
  EXPECT_EQ(none.readings.size(), 6u);
}

TEST_F(WaitTest, OnTheSystemsClockAWaitLastsAtLeastAsLongAsAsked) {
  const uint64_t start = platform::monotonicNs();
  kestoWaitAtLeast(200);
  EXPECT_GE(platform::monotonicNs() - start, 200000u);
}

}  // namespace
}  // namespace kesto::library
