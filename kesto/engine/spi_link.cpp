#include "kesto/engine/spi_link.h"

#include <algorithm>
#include <vector>

#include "kesto/engine/instructions.h"
#include "kesto/engine/spi_lines.h"
#include "kesto/kesto.h"
#include "kesto/library/simulation.h"
#include "platform/clock.h"
#include "portkit/registers.h"

namespace kesto::engine {
namespace {

constexpr int kCalibrationRounds = 1000;
constexpr int kMeasurements = 5;
// Loop samples are taken for about a millisecond, and never more than this many.
constexpr int kMaxSamples = 4000;
constexpr int64_t kMinimumCount = 250;
constexpr int kEnableAttempts = 64;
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

uint16_t reg(int portBase, uint16_t offset) {
  return static_cast<uint16_t>(portBase + offset);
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

AccessTimes fastestAccesses(uint16_t data, uint16_t status, int64_t overhead) {
  AccessTimes best;
  for (int i = 0; i < kAccessSamples; ++i) {
    const uint64_t start = count();
    portkit::outRegister(data, kDataIdle);
    const uint64_t written = count();
    portkit::inRegister(status);
    const uint64_t read = count();
    best.write = std::min(best.write, static_cast<int64_t>(written - start) - overhead);
    best.read = std::min(best.read, static_cast<int64_t>(read - written) - overhead);
  }
  best.write = std::max<int64_t>(best.write, 0);
  best.read = std::max<int64_t>(best.read, 0);
  return best;
}

// The start of the enable and release sequences: reset held low for at least 200 us.
void resetPulse(uint16_t data) {
  portkit::outRegister(data, kDataSequence);
  kestoWaitAtLeast(20);
  portkit::outRegister(data, kDataResetPulse);
  kestoWaitAtLeast(200);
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

void SpiPacer::mark() {
  clock_.counter(last_);
  next_ = last_;
  marked_ = true;
}

__attribute__((noinline)) void busyLoop(uint32_t count) {
  volatile uint32_t i = 0;
  while (i < count) i = i + 1;
}

uint32_t spiClockHz(float clockHz, uint32_t maxSpiHz) {
  const double eighth = std::min(usableClockHz(clockHz) * 0.125, double{UINT32_MAX});
  return std::min(maxSpiHz, static_cast<uint32_t>(eighth));
}

SpiDelays SpiCalibrateDelays(int portBase, float clockHz, uint32_t maxSpiHz) {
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

  const uint16_t data = reg(portBase, kDataRegister);
  const uint16_t status = reg(portBase, kStatusRegister);
  const int64_t portTime = settledLeast(kMeasurements, [&] {
    const uint64_t portStart = count();
    for (int i = 0; i < kCalibrationRounds; ++i) {
      portkit::outRegister(data, kDataIdle);
      portkit::inRegister(status);
      portkit::outRegister(data, kDataIdle);
    }
    return static_cast<int64_t>(count() - portStart) - overhead;
  });
  const AccessTimes access = fastestAccesses(data, status, overhead);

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
           static_cast<uint64_t>(readTicks), 0}};
}

uint32_t SpiExchange(uint32_t word, int portBase, const SpiWait& halfBitDelay,
                     const SpiWait& readDelay) {
  const uint16_t data = reg(portBase, kDataRegister);
  const uint16_t status = reg(portBase, kStatusRegister);
  uint32_t received = 0;
  SpiPacer pacer;
  for (int i = 0; i < 32; ++i) {
    const uint8_t mosi = (word >> (31 - i) & 1u) != 0 ? kMosi : 0;
    portkit::outRegister(data, kDataClockLow | mosi);
    pacer.wait(i == 24 && readDelay.count != 0 ? readDelay : halfBitDelay);
    received = received << 1 | ((portkit::inRegister(status) & kMiso) != 0 ? 1u : 0u);
    portkit::outRegister(data, kDataClockHigh | mosi);
    // The schedule restarts after each rising edge: a delay in the status read or in
    // the edge itself never shortens the period up to the next one.
    pacer.mark();
    pacer.wait(halfBitDelay);
  }
  pacer.wait(halfBitDelay);
  portkit::outRegister(data, kDataClockLow | ((word & 1u) != 0 ? kMosi : 0));
  return received;
}

namespace {

thread_local Silence lastEnableSilence = Silence::kAnswered;

bool holdsShiftedEcho(uint32_t answer) {
  for (int shift = 0; shift <= 24; ++shift) {
    if (shift != 8 && ((answer >> shift) & 0xFFu) == kEnableEcho) return true;
  }
  return false;
}

}  // namespace

Silence silenceOf(const uint32_t* answers, int count) {
  const auto idle = [](uint32_t a) { return a == 0u || a == 0xFFFFFFFFu; };
  if (std::any_of(answers, answers + count,
                  [](uint32_t a) { return answerEcho(a) == kEnableEcho; })) {
    return Silence::kAnswered;
  }
  if (std::all_of(answers, answers + count, idle)) return Silence::kNoEcho;
  if (std::any_of(answers, answers + count, holdsShiftedEcho)) return Silence::kOutOfStep;
  return Silence::kGarbled;
}

Silence lastSilence() {
  return lastEnableSilence;
}

bool SpiEnterProgramming(int portBase, const SpiWait& halfBitDelay) {
  return SpiEnterAttempts(portBase, halfBitDelay, nullptr) >= 0 || library::simulationMode();
}

int SpiEnterAttempts(int portBase, const SpiWait& halfBitDelay, std::vector<uint32_t>* answers) {
  const uint16_t data = reg(portBase, kDataRegister);
  resetPulse(data);
  portkit::outRegister(data, kDataSequence);
  portkit::outRegister(data, kDataClockLow);
  kestoWaitAtLeast(1);
  const SpiWait noReadDelay{};
  uint32_t seen[kEnableAttempts];
  lastEnableSilence = Silence::kAnswered;
  for (int attempt = 0; attempt < kEnableAttempts; ++attempt) {
    const uint32_t answer = SpiExchange(kProgrammingEnable, portBase, halfBitDelay, noReadDelay);
    seen[attempt] = answer;
    if (answers != nullptr) answers->push_back(answer);
    if (answerEcho(answer) == kEnableEcho) return attempt;
    // One extra clock pulse moves an out-of-step device by one bit. Its high phase
    // lasts a half bit too, as every SCK phase must for the device to see it.
    SpiPacer pacer;
    pacer.wait(halfBitDelay);
    portkit::outRegister(data, kDataClockLow);
    pacer.wait(halfBitDelay);
    portkit::outRegister(data, kDataClockHigh);
    pacer.wait(halfBitDelay);
  }
  lastEnableSilence = silenceOf(seen, kEnableAttempts);
  return -1;
}

void SpiReleaseTarget(int portBase) {
  const uint16_t data = reg(portBase, kDataRegister);
  resetPulse(data);
  portkit::outRegister(data, kDataIdle);
  portkit::outRegister(reg(portBase, kControlRegister), kControlReleased);
}

}  // namespace kesto::engine
