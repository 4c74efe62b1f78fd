#include "kesto/engine/spi_link.h"

#include <algorithm>

#include "kesto/engine/instructions.h"
#include "kesto/engine/spi_lines.h"
#include "kesto/kesto.h"
#include "kesto/port/simulation.h"
#include "platform/clock.h"
#include "portkit/registers.h"

namespace kesto::engine {
namespace {

constexpr int kCalibrationRounds = 1000;
constexpr int kMeasurements = 5;
constexpr int64_t kMinimumCount = 250;
constexpr int kEnableAttempts = 64;
// A loop too fast to show on the counter is measured again over more iterations,
// up to this many times 1000.
constexpr int64_t kMaxLoopScale = 1 << 16;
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

uint32_t toCount(int64_t value) {
  return static_cast<uint32_t>(std::min<int64_t>(value, UINT32_MAX));
}

}  // namespace

__attribute__((noinline)) void busyLoop(uint32_t count) {
  volatile uint32_t i = 0;
  while (i < count) i = i + 1;
}

uint32_t spiClockHz(float clockHz, uint32_t maxSpiHz) {
  const auto eighth = static_cast<uint32_t>(clockHz * 0.125f);
  return std::min(maxSpiHz, eighth);
}

SpiDelays SpiCalibrateDelays(int portBase, float clockHz, uint32_t maxSpiHz) {
  const platform::Clock& clock = platform::clock();
  uint64_t frequency = 0;
  if (!clock.frequency(frequency)) return {};
  const auto f = static_cast<int64_t>(frequency);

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

  // Loop time per 1000 iterations, as loopTotal / scale.
  int64_t scale = 1;
  int64_t loopTotal = 0;
  for (;;) {
    loopTotal = INT64_MAX;
    for (int m = 0; m < kMeasurements; ++m) {
      const uint64_t loopStart = count();
      busyLoop(static_cast<uint32_t>(kCalibrationRounds * scale));
      loopTotal = std::min(loopTotal, static_cast<int64_t>(count() - loopStart) - overhead);
    }
    if (loopTotal > 0 || scale >= kMaxLoopScale) break;
    scale *= 16;
  }
  loopTotal = std::max<int64_t>(loopTotal, 1);

  const uint32_t bound = spiClockHz(clockHz, maxSpiHz);
  const int64_t spi = bound != 0 ? bound : kZeroSpiClockHz;
  const int64_t half = (f * 1000 / spi - portTime) * scale / loopTotal / 2;
  const auto read =
      static_cast<int64_t>(static_cast<double>(f * 1000 * scale / loopTotal) * 0.00001);
  return {toCount(nonNegativePlusMinimum(half)), toCount(nonNegativePlusMinimum(read))};
}

uint32_t SpiExchange(uint32_t word, int portBase, uint32_t halfBitDelay, uint32_t readDelay) {
  const uint16_t data = reg(portBase, kDataRegister);
  const uint16_t status = reg(portBase, kStatusRegister);
  uint32_t received = 0;
  for (int i = 0; i < 32; ++i) {
    const uint8_t mosi = (word >> (31 - i) & 1u) != 0 ? kMosi : 0;
    portkit::outRegister(data, kDataClockLow | mosi);
    busyLoop(i == 24 && readDelay != 0 ? readDelay : halfBitDelay);
    received = received << 1 | ((portkit::inRegister(status) & kMiso) != 0 ? 1u : 0u);
    portkit::outRegister(data, kDataClockHigh | mosi);
    busyLoop(halfBitDelay);
  }
  busyLoop(halfBitDelay);
  portkit::outRegister(data, kDataClockLow | ((word & 1u) != 0 ? kMosi : 0));
  return received;
}

bool SpiEnterProgramming(int portBase, uint32_t halfBitDelay) {
  const uint16_t data = reg(portBase, kDataRegister);
  portkit::outRegister(data, kDataSequence);
  kestoWaitAtLeast(20);
  portkit::outRegister(data, kDataResetPulse);
  kestoWaitAtLeast(200);
  portkit::outRegister(data, kDataSequence);
  portkit::outRegister(data, kDataClockLow);
  kestoWaitAtLeast(1);
  for (int attempt = 0; attempt < kEnableAttempts; ++attempt) {
    if (answerEcho(SpiExchange(kProgrammingEnable, portBase, halfBitDelay, 0)) == kEnableEcho) {
      return true;
    }
    // One extra clock pulse moves an out-of-step device by one bit. Its high phase
    // lasts a half bit too, as every SCK phase must for the device to see it.
    busyLoop(halfBitDelay);
    portkit::outRegister(data, kDataClockLow);
    busyLoop(halfBitDelay);
    portkit::outRegister(data, kDataClockHigh);
    busyLoop(halfBitDelay);
  }
  return port::simulationMode();
}

void SpiReleaseTarget(int portBase) {
  const uint16_t data = reg(portBase, kDataRegister);
  portkit::outRegister(data, kDataSequence);
  kestoWaitAtLeast(20);
  portkit::outRegister(data, kDataResetPulse);
  kestoWaitAtLeast(200);
  portkit::outRegister(data, kDataIdle);
  portkit::outRegister(reg(portBase, kControlRegister), kControlReleased);
}

}  // namespace kesto::engine
