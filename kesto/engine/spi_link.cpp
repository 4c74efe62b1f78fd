#include "kesto/engine/spi_link.h"

#include <algorithm>
#include <vector>

#include "kesto/engine/bit_bang_link.h"
#include "kesto/engine/instructions.h"
#include "kesto/engine/parallel_port_pins.h"
#include "kesto/library/simulation.h"
#include "platform/clock.h"

namespace kesto::engine {
namespace {

constexpr int kCalibrationRounds = 1000;
constexpr int kMeasurements = 5;
// Loop samples are taken for about a millisecond, and never more than this many.
constexpr int kMaxSamples = 4000;
constexpr int64_t kMinimumCount = 250;
// The long loop run of calibration, in runs of 1000 iterations.
constexpr int64_t kLongRunFactor = 16;
// A bound of 0 (or a device clock below 8 Hz) gives no clock to time by: such a
// transaction runs at this rate instead, slow but of sane length.
constexpr uint32_t kZeroSpiClockHz = 1000;
// Readings of the counter twice in a row, for its read overhead.
constexpr int kOverheadPairs = 16;
// Port accesses timed one by one, for the fastest write and status read.
constexpr int kAccessSamples = 200;
// A window more than this many times its siblings' middle was paused: it is taken again,
// at most kRetakes times over.
constexpr int64_t kPausedFactor = 4;
constexpr int kRetakes = 3;
// Busy-loop iterations between two readings of the counter in a wait.
constexpr uint32_t kLoopPiece = 16;

uint64_t count() {
  uint64_t ticks = 0;
  platform::clock().counter(ticks);
  return ticks;
}

int64_t nonNegativePlusMinimum(int64_t value) {
  return std::max<int64_t>(value, 0) + kMinimumCount;
}

// The least of a few samples of one window. A process paused during a window (by a
// loaded machine, a debugger, a virtual machine's stolen time) reads that window far
// above its siblings: such a window is taken again, so that the least comes from
// windows that agree.
template <class Measure>
int64_t settledLeast(int samples, Measure measure) {
  std::vector<int64_t> taken(static_cast<size_t>(samples));
  for (int64_t& sample : taken) sample = measure();
  for (int retake = 0; retake < kRetakes; ++retake) {
    std::vector<int64_t> sorted = taken;
    std::nth_element(sorted.begin(), sorted.begin() + samples / 2, sorted.end());
    const int64_t middle = std::max<int64_t>(sorted[static_cast<size_t>(samples / 2)], 1);
    bool paused = false;
    for (int64_t& sample : taken) {
      if (sample / kPausedFactor <= middle) continue;
      sample = measure();
      paused = true;
    }
    if (!paused) break;
  }
  return *std::min_element(taken.begin(), taken.end());
}

// The least ticks that count iterations of the loop took, over samples taken for the
// window's ticks (at least kMeasurements of them): an interrupt only ever adds time.
int64_t fastestLoop(int64_t iterations, uint64_t window, int64_t overhead) {
  int64_t best = INT64_MAX;
  const uint64_t windowStart = count();
  for (int m = 0; m < kMeasurements || (m < kMaxSamples && count() - windowStart < window); ++m) {
    const uint64_t start = count();
    busyLoop(static_cast<uint32_t>(iterations));
    best = std::min(best, static_cast<int64_t>(count() - start) - overhead);
  }
  return best;
}

// The fastest data-register write and status read, each timed on its own: the
// accesses that come between a half bit's end and the edge it times.
struct AccessTimes {
  int64_t write = INT64_MAX;
  int64_t read = INT64_MAX;
};

AccessTimes fastestAccesses(BitBangPins& pins, int64_t overhead) {
  AccessTimes best;
  for (int i = 0; i < kAccessSamples; ++i) {
    const uint64_t start = count();
    pins.drive(LineStep::idle, false);
    const uint64_t written = count();
    pins.miso();
    const uint64_t read = count();
    best.write = std::min(best.write, static_cast<int64_t>(written - start) - overhead);
    best.read = std::min(best.read, static_cast<int64_t>(read - written) - overhead);
  }
  best.write = std::max<int64_t>(best.write, 0);
  best.read = std::max<int64_t>(best.read, 0);
  return best;
}

uint32_t toCount(int64_t value) {
  return static_cast<uint32_t>(std::min<int64_t>(value, UINT32_MAX));
}

}  // namespace

SpiPacer::SpiPacer() : clock_(platform::clock()) {
  clock_.counter(last_);
  next_ = last_;
}

void SpiPacer::wait(const SpiWait& w) {
  if (w.spanTicks == 0) {  // no counter: the loop alone
    busyLoop(w.count);
    return;
  }
  // A half that ended later than its deadline allows starts the schedule afresh from
  // its end: time lost is never made up with shorter halves.
  const auto late = static_cast<int64_t>(last_ - next_);
  if (late > static_cast<int64_t>(w.spanTicks - w.minTicks)) next_ = last_;
  next_ += marked_ ? w.spanTicks - w.leadTicks : w.spanTicks;
  // The loop runs in pieces between readings, and the counter ends the wait. Right
  // after a mark its reading is the wait's first.
  if (!marked_) clock_.counter(last_);
  marked_ = false;
  const uint64_t floor = last_ + w.minTicks;
  const uint64_t deadline = static_cast<int64_t>(floor - next_) > 0 ? floor : next_;
  uint32_t left = w.count;
  while (static_cast<int64_t>(last_ - deadline) < 0) {
    const uint32_t piece = std::min(left, kLoopPiece);
    busyLoop(piece);
    left -= piece;
    clock_.counter(last_);
  }
}

uint64_t SpiPacer::mark() {
  clock_.counter(last_);
  next_ = last_;
  marked_ = true;
  return last_;
}

uint64_t SpiPacer::waitUntil(uint64_t deadline) {
  uint64_t now = 0;
  clock_.counter(now);
  while (static_cast<int64_t>(now - deadline) < 0) {
    busyLoop(kLoopPiece);
    clock_.counter(now);
  }
  return now;
}

__attribute__((noinline)) void busyLoop(uint32_t count) {
  volatile uint32_t i = 0;
  while (i < count) i = i + 1;
}

uint32_t spiClockHz(float clockHz, uint32_t maxSpiHz) {
  const double eighth = std::min(usableClockHz(clockHz) * 0.125, double{UINT32_MAX});
  return std::min(maxSpiHz, static_cast<uint32_t>(eighth));
}

SpiDelays calibrateDelays(BitBangPins& pins, float clockHz, uint32_t maxSpiHz) {
  const platform::Clock& clock = platform::clock();
  uint64_t frequency = 0;
  if (!clock.frequency(frequency)) return {};
  const auto f = static_cast<int64_t>(frequency);
  const uint64_t window = frequency / 1000;

  // Each time is the least of a few measurements: an interrupt only ever adds to one,
  // and a time measured too long would make the SPI clock faster than asked. The read
  // overhead is taken off every one of them, so one reading pair that a pause stretched
  // would shorten them all: it is the least of many pairs.
  const int64_t overhead = settledLeast(kOverheadPairs, [] {
    const uint64_t first = count();
    return static_cast<int64_t>(count() - first);
  });
  clock.sleepMs(10);

  const int64_t portTime = settledLeast(kMeasurements, [&] {
    const uint64_t portStart = count();
    for (int i = 0; i < kCalibrationRounds; ++i) {
      pins.drive(LineStep::idle, false);
      pins.miso();
      pins.drive(LineStep::idle, false);
    }
    return static_cast<int64_t>(count() - portStart) - overhead;
  });
  const AccessTimes access = fastestAccesses(pins, overhead);

  // Loop time: the ticks of 1000 iterations, and apart from them what each call of the
  // loop costs on its own (starting it, and a processor that takes a while to run it
  // at full speed). The call's own cost belongs with the port accesses of a bit, which
  // makes two calls; counted in the iterations, it would make every bit too short.
  const int64_t shortRun = fastestLoop(kCalibrationRounds, window, overhead);
  const int64_t longRun = fastestLoop(kCalibrationRounds * kLongRunFactor, window, overhead);
  int64_t loopTime = (longRun - shortRun) / (kLongRunFactor - 1);
  int64_t callCost = shortRun - loopTime;
  if (loopTime <= 0) {  // a loop too fast to show on the counter
    loopTime = std::max<int64_t>(longRun / kLongRunFactor, 1);
    callCost = 0;
  }
  const int64_t bitTime = portTime + std::max<int64_t>(callCost, 0) * 2 * kCalibrationRounds;

  const uint32_t bound = spiClockHz(clockHz, maxSpiHz);
  const int64_t spi = bound != 0 ? bound : kZeroSpiClockHz;
  const int64_t half = (f * 1000 / spi - bitTime) / loopTime / 2;
  const auto read = static_cast<int64_t>(static_cast<double>(f * 1000 / loopTime) * 0.00001);

  // The schedule of a bit, in whole ticks from the mark after its rising edge: the high
  // half, then the write that lowers SCK, the low half, the status read and the write
  // that raises SCK again one period after the last. The low half ends that period less
  // those two accesses, at their fastest, after the mark, so that no period is short,
  // however fast or slow the port. The high half takes what is left of half a period
  // after the falling edge's write, or less where the low half would have no room:
  // on a slow port the accesses alone fill the period, and the waits end at once.
  const int64_t halfPeriod = (f + 2 * spi - 1) / (2 * spi);
  const int64_t lowEnd = std::max<int64_t>(2 * halfPeriod - access.read - access.write, 2);
  const int64_t high =
      std::clamp<int64_t>(std::min(halfPeriod, lowEnd) - access.write, 1, lowEnd / 2);
  const int64_t low = lowEnd - high;
  // From its own first reading each half also lasts half of what it takes on schedule
  // (the low half less the falling edge's write before it): an access that ran late
  // shortens no SCK phase below that.
  const int64_t floor = std::max<int64_t>(std::min(high, low - access.write) / 2, 0);
  // The read wait lasts 10 us from its start, after the falling edge of bit 24.
  const auto readTicks = static_cast<int64_t>((frequency + 99999) / 100000);
  return {{toCount(nonNegativePlusMinimum(half)), static_cast<uint64_t>(floor),
           static_cast<uint64_t>(low), static_cast<uint64_t>(low - high)},
          {toCount(nonNegativePlusMinimum(read)), static_cast<uint64_t>(readTicks),
           static_cast<uint64_t>(readTicks), 0},
          static_cast<uint64_t>(2 * halfPeriod),
          static_cast<uint64_t>(access.write)};
}

SpiDelays SpiCalibrateDelays(int portBase, float clockHz, uint32_t maxSpiHz) {
  ParallelPortPins pins(portBase);
  return calibrateDelays(pins, clockHz, maxSpiHz);
}

uint32_t SpiExchange(uint32_t word, int portBase, const SpiWait& halfBitDelay,
                     const SpiWait& readDelay) {
  ParallelPortPins pins(portBase);
  BitBangLink link(pins, {halfBitDelay, readDelay});
  return link.exchange(word, readDelay.count != 0);
}

bool SpiEnterProgramming(int portBase, const SpiWait& halfBitDelay) {
  return SpiEnterAttempts(portBase, halfBitDelay, nullptr) >= 0 || library::simulationMode();
}

int SpiEnterAttempts(int portBase, const SpiWait& halfBitDelay, std::vector<uint32_t>* answers) {
  ParallelPortPins pins(portBase);
  BitBangLink link(pins, {halfBitDelay, {}});
  return enterProgramming(link, answers).answeredAt;
}

void SpiReleaseTarget(int portBase) {
  ParallelPortPins pins(portBase);
  BitBangLink(pins, {}).release();
}

}  // namespace kesto::engine
