#include "kesto/engine/spi_link.h"

#include <algorithm>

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
  next_ = from_ = last_;
}

void SpiPacer::wait(const SpiWait& w) {
  busyLoop(w.count);
  if (w.minTicks == 0) return;  // no counter
  // A half that ended later than its deadline allows starts the schedule afresh from
  // its end: time lost is never made up with shorter halves.
  const auto late = static_cast<int64_t>(last_ - next_);
  if (late > static_cast<int64_t>(w.spanTicks - w.minTicks)) next_ = last_;
  next_ += w.spanTicks;
  const uint64_t floor = from_ + w.minTicks;
  const uint64_t deadline = static_cast<int64_t>(floor - next_) > 0 ? floor : next_;
  do {
    clock_.counter(last_);
  } while (static_cast<int64_t>(last_ - deadline) < 0);
  from_ = last_;
}

void SpiPacer::mark() {
  clock_.counter(from_);
  last_ = next_ = from_;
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

  const uint64_t first = count();
  const auto overhead = static_cast<int64_t>(count() - first);
  clock.sleepMs(10);

  // Each time is the least of a few measurements: an interrupt only ever adds to one,
  // and a time measured too long would make the SPI clock faster than asked.
  const uint16_t data = reg(portBase, kDataRegister);
  const uint16_t status = reg(portBase, kStatusRegister);
  int64_t portTime = INT64_MAX;
  for (int m = 0; m < kMeasurements; ++m) {
    const uint64_t portStart = count();
    for (int i = 0; i < kCalibrationRounds; ++i) {
      portkit::outRegister(data, kDataIdle);
      portkit::inRegister(status);
      portkit::outRegister(data, kDataIdle);
    }
    portTime = std::min(portTime, static_cast<int64_t>(count() - portStart) - overhead);
  }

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
  // In whole ticks, rounded up: a half bit's span in a word is half a period, port accesses and
  // all; the read wait's is its 10 us and the port accesses' share of a half bit. The floors: the
  // span less that share, counted from the reading a wait's half bit starts with.
  const int64_t halfPeriod = (f + 2 * spi - 1) / (2 * spi);
  const int64_t portShare =
      std::clamp<int64_t>(portTime / (2 * kCalibrationRounds), 0, halfPeriod - 1);
  const auto readTicks = static_cast<int64_t>((frequency + 99999) / 100000);
  return {{toCount(nonNegativePlusMinimum(half)), static_cast<uint64_t>(halfPeriod - portShare),
           static_cast<uint64_t>(halfPeriod)},
          {toCount(nonNegativePlusMinimum(read)), static_cast<uint64_t>(readTicks),
           static_cast<uint64_t>(readTicks + portShare)}};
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
  if (std::any_of(answers, answers + count, [](uint32_t a) { return answerEcho(a) == kEnableEcho; })) {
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
  const uint16_t data = reg(portBase, kDataRegister);
  resetPulse(data);
  portkit::outRegister(data, kDataSequence);
  portkit::outRegister(data, kDataClockLow);
  kestoWaitAtLeast(1);
  const SpiWait noReadDelay{};
  uint32_t answers[kEnableAttempts];
  lastEnableSilence = Silence::kAnswered;
  for (int attempt = 0; attempt < kEnableAttempts; ++attempt) {
    const uint32_t answer = SpiExchange(kProgrammingEnable, portBase, halfBitDelay, noReadDelay);
    if (answerEcho(answer) == kEnableEcho) return true;
    answers[attempt] = answer;
    // One extra clock pulse moves an out-of-step device by one bit. Its high phase
    // lasts a half bit too, as every SCK phase must for the device to see it.
    SpiPacer pacer;
    pacer.wait(halfBitDelay);
    portkit::outRegister(data, kDataClockLow);
    pacer.wait(halfBitDelay);
    portkit::outRegister(data, kDataClockHigh);
    pacer.wait(halfBitDelay);
  }
  lastEnableSilence = silenceOf(answers, kEnableAttempts);
  return library::simulationMode();
}

void SpiReleaseTarget(int portBase) {
  const uint16_t data = reg(portBase, kDataRegister);
  resetPulse(data);
  portkit::outRegister(data, kDataIdle);
  portkit::outRegister(reg(portBase, kControlRegister), kControlReleased);
}

}  // namespace kesto::engine
