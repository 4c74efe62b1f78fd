// SPI timing calibration with test clocks: the formulas' bounds and guards.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <thread>

#include "kesto/engine/spi_link.h"
#include "platform/clock.h"

namespace kesto::engine {
namespace {

class NoCounterClock final : public platform::Clock {
 public:
  bool frequency(uint64_t&) const override { return false; }
  bool counter(uint64_t&) const override { return false; }
  void sleepMs(uint32_t) const override {}
};

// A counter that moves on by a fixed step at every reading, so loops never show.
class SteppingClock final : public platform::Clock {
 public:
  explicit SteppingClock(uint64_t hz, uint64_t step) : hz_(hz), step_(step) {}
  bool frequency(uint64_t& f) const override {
    f = hz_;
    return true;
  }
  bool counter(uint64_t& ticks) const override {
    now_ += step_;
    ticks = now_;
    return true;
  }
  void sleepMs(uint32_t) const override {}

 private:
  uint64_t hz_;
  uint64_t step_;
  mutable uint64_t now_ = 0;
};

class ClockGuard {
 public:
  explicit ClockGuard(const platform::Clock& c) { platform::installClock(&c); }
  ~ClockGuard() { platform::installClock(nullptr); }
};

TEST(Calibration, SpiClockIsTheBoundOrAnEighthOfTheDeviceClock) {
  EXPECT_EQ(spiClockHz(24000000.0f, 300000), 300000u);
  EXPECT_EQ(spiClockHz(2000000.0f, 300000), 250000u);
  EXPECT_EQ(spiClockHz(14745600.0f, 300000), 300000u);
  EXPECT_EQ(spiClockHz(14745600.0f, 4000000), 1843200u);
  EXPECT_EQ(spiClockHz(24000000.0f, 0), 0u);
}

TEST(Calibration, AClockThatIsNotPositiveAndFiniteGivesNoSpiClock) {
  for (const float clockHz : {-8.0f, -1e30f, NAN, -INFINITY, INFINITY}) {
    EXPECT_EQ(spiClockHz(clockHz, 300000), 0u) << clockHz;
  }
  EXPECT_EQ(spiClockHz(FLT_MAX, 300000), 300000u);
  EXPECT_EQ(spiClockHz(FLT_MAX, UINT32_MAX), UINT32_MAX);
}

TEST(Calibration, WithoutCounterBothCountsAreZero) {
  const NoCounterClock clock;
  ClockGuard guard(clock);
  const SpiDelays d = SpiCalibrateDelays(0x378, 14745600.0f, 300000);
  EXPECT_EQ(d.halfBit.count, 0u);
  EXPECT_EQ(d.read.count, 0u);
  EXPECT_EQ(d.halfBit.minTicks, 0u);
  EXPECT_EQ(d.read.minTicks, 0u);
  EXPECT_EQ(d.halfBit.spanTicks, 0u);
  EXPECT_EQ(d.read.spanTicks, 0u);
}

TEST(Calibration, WithCounterBothCountsAreAtLeast250) {
  // Bounds and clocks that the formulas must survive: a bound of 0, a device clock
  // too slow to give an SPI clock, a counter on which no loop shows.
  const struct {
    uint64_t hz;
    uint64_t step;
    float clockHz;
    uint32_t maxSpiHz;
  } cases[] = {
      {1000000000u, 1, 14745600.0f, 300000},
      {1000000000u, 1, 24000000.0f, 0},
      {1000000000u, 1, 4.0f, 300000},
      {3579545u, 1, 3000000.0f, 300000},
      {1000000000u, 100000, 24000000.0f, 300000},
  };
  for (const auto& c : cases) {
    const SteppingClock clock(c.hz, c.step);
    ClockGuard guard(clock);
    const SpiDelays d = SpiCalibrateDelays(0x378, c.clockHz, c.maxSpiHz);
    EXPECT_GE(d.halfBit.count, 250u) << c.hz << " " << c.maxSpiHz;
    EXPECT_GE(d.read.count, 250u) << c.hz << " " << c.maxSpiHz;
    // Steps of half a period of the SPI clock for both halves (no port time shows on
    // these counters), and of 10 us; both rounded up to whole ticks. A zero SPI clock is
    // run at 1 kHz.
    const uint32_t bound = spiClockHz(c.clockHz, c.maxSpiHz);
    const uint64_t spi = bound != 0 ? bound : 1000;
    const uint64_t half = (c.hz + 2 * spi - 1) / (2 * spi);
    EXPECT_EQ(d.halfBit.spanTicks, half) << c.hz << " " << c.maxSpiHz;
    EXPECT_EQ(d.halfBit.leadTicks, 0u) << c.hz << " " << c.maxSpiHz;
    EXPECT_EQ(d.read.spanTicks, (c.hz + 99999) / 100000) << c.hz;
    EXPECT_EQ(d.read.leadTicks, 0u) << c.hz;
    // Each half lasts at least half its step; the read wait all of its 10 us.
    EXPECT_EQ(d.halfBit.minTicks, half / 2) << c.hz << " " << c.maxSpiHz;
    EXPECT_EQ(d.read.minTicks, d.read.spanTicks) << c.hz;
  }
}

// Where the low half of a bit ends, from the mark after the rising edge before it:
// the high half's step, then the low half's.
uint64_t lowHalfEnd(const SpiWait& halfBit) {
  return halfBit.spanTicks - halfBit.leadTicks + halfBit.spanTicks;
}

TEST(Calibration, RealClockGivesAHalfBitShorterThanTheReadDelay) {
  // At 300 kHz a half bit is 1667 ns, the read delay 10 us: above the minimum, and
  // the half bit well below the read delay.
  const SpiDelays d = SpiCalibrateDelays(0x378, 24000000.0f, 300000);
  EXPECT_GT(d.halfBit.count, 250u);
  EXPECT_GT(d.read.count, 2 * d.halfBit.count);
  // In nanoseconds: the low half ends a period of 3334 ns after the rising edge's mark,
  // less the status read and the write that raise SCK again (here, with the driver
  // closed, a few nanoseconds); the high half takes about half of it, the floors half
  // of that. The read wait lasts its 10 us.
  EXPECT_LE(lowHalfEnd(d.halfBit), 3334u);
  EXPECT_GT(lowHalfEnd(d.halfBit), 3000u);
  EXPECT_LE(d.halfBit.spanTicks - d.halfBit.leadTicks, 1667u);
  EXPECT_GT(d.halfBit.spanTicks - d.halfBit.leadTicks, 1500u);
  EXPECT_LE(d.halfBit.minTicks, (d.halfBit.spanTicks - d.halfBit.leadTicks) / 2);
  EXPECT_EQ(d.read.minTicks, 10000u);
  EXPECT_EQ(d.read.spanTicks, 10000u);
}

// The system's counter, which jumps on by a second from a given reading on, as when
// the process is paused there (a loaded machine, a debugger, a virtual machine's
// stolen time).
class PausedClock final : public platform::Clock {
 public:
  explicit PausedClock(int pausedAtReading) : pausedAt_(pausedAtReading) {}
  bool frequency(uint64_t& f) const override {
    f = 1000000000u;
    return true;
  }
  bool counter(uint64_t& ticks) const override {
    ticks = platform::monotonicNs() + (++readings_ >= pausedAt_ ? kPauseNs : 0);
    return true;
  }
  void sleepMs(uint32_t ms) const override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

 private:
  static constexpr uint64_t kPauseNs = 1'000'000'000;
  int pausedAt_;
  mutable int readings_ = 0;
};

TEST(Calibration, APauseDuringCalibrationLeavesTheDelaysAsTheyWouldBe) {
  SpiDelays calm;
  {
    const PausedClock clock(INT32_MAX);
    ClockGuard guard(clock);
    calm = SpiCalibrateDelays(0x378, 24000000.0f, 300000);
  }
  // The pause falls into the read overhead's pairs, the port's windows, the timed
  // accesses and the loop's samples.
  for (const int reading : {2, 3, 17, 33, 36, 41, 100, 500, 1000, 3000, 6000}) {
    SCOPED_TRACE(reading);
    const PausedClock clock(reading);
    ClockGuard guard(clock);
    const SpiDelays d = SpiCalibrateDelays(0x378, 24000000.0f, 300000);
    // No count made longer than a second look would give, nor a period shorter, within
    // what the fastest accesses measured on a busy machine (a sanitizer build under a
    // parallel suite) vary by: a sixteenth of the low half's end.
    EXPECT_LE(d.halfBit.count, 4 * calm.halfBit.count);
    EXPECT_LE(d.read.count, 4 * calm.read.count);
    EXPECT_GE(lowHalfEnd(d.halfBit) + lowHalfEnd(calm.halfBit) / 16, lowHalfEnd(calm.halfBit));
    EXPECT_EQ(d.read.minTicks, calm.read.minTicks);
  }
}

}  // namespace
}  // namespace kesto::engine
