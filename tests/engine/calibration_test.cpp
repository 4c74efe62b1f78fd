// SPI timing calibration with test clocks: the formulas' bounds and guards.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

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
    // Spans of half a period of the SPI clock (no port time shows on these counters),
    // and of 10 us; both rounded up to whole ticks. A zero SPI clock is run at 1 kHz.
    const uint32_t bound = spiClockHz(c.clockHz, c.maxSpiHz);
    const uint64_t spi = bound != 0 ? bound : 1000;
    EXPECT_EQ(d.halfBit.spanTicks, (c.hz + 2 * spi - 1) / (2 * spi)) << c.hz << " " << c.maxSpiHz;
    EXPECT_EQ(d.read.spanTicks, (c.hz + 99999) / 100000) << c.hz;
    // Without port time the floors are the spans themselves.
    EXPECT_EQ(d.halfBit.minTicks, d.halfBit.spanTicks) << c.hz << " " << c.maxSpiHz;
    EXPECT_EQ(d.read.minTicks, d.read.spanTicks) << c.hz;
  }
}

TEST(Calibration, RealClockGivesAHalfBitShorterThanTheReadDelay) {
  // At 300 kHz a half bit is 1667 ns, the read delay 10 us: above the minimum, and
  // the half bit well below the read delay.
  const SpiDelays d = SpiCalibrateDelays(0x378, 24000000.0f, 300000);
  EXPECT_GT(d.halfBit.count, 250u);
  EXPECT_GT(d.read.count, 2 * d.halfBit.count);
  // In nanoseconds: a half bit spans half a period in a word's schedule, port
  // accesses and all, and its floor is that less the port accesses' share; the read
  // wait's floor is 10 us, and its span that and the same share.
  EXPECT_EQ(d.halfBit.spanTicks, 1667u);
  EXPECT_LE(d.halfBit.minTicks, 1667u);
  EXPECT_GT(d.halfBit.minTicks, 1000u);
  EXPECT_EQ(d.read.minTicks, 10000u);
  EXPECT_EQ(d.read.spanTicks - d.read.minTicks, d.halfBit.spanTicks - d.halfBit.minTicks);
}

}  // namespace
}  // namespace kesto::engine
