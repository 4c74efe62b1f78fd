#include "kesto/engine/bit_bang_link.h"

#include <algorithm>

#include "kesto/kesto.h"
#include "platform/clock.h"

namespace kesto::engine {

BitBangLink::BitBangLink(BitBangPins& pins, const SpiDelays& delays)
    : pins_(pins), delays_(delays), fastestWrite_(delays.writeTicks) {}

void BitBangLink::calibrate(float clockHz, uint32_t maxSpiHz) {
  delays_ = calibrateDelays(pins_, clockHz, maxSpiHz);
  fastestWrite_ = delays_.writeTicks;
  spiHz_ = spiClockHz(clockHz, maxSpiHz);
  if (!platform::clock().frequency(frequency_)) frequency_ = 0;
  clockedTicks_ = clockedPeriods_ = 0;
}

uint32_t BitBangLink::effectiveSpiHz() const {
  if (clockedTicks_ == 0 || frequency_ == 0) return spiHz_;
  return static_cast<uint32_t>(static_cast<double>(frequency_) * clockedPeriods_ / clockedTicks_ + 0.5);
}

// The start of the enable and release sequences: reset held low for at least 200 us.
void BitBangLink::resetPulse() {
  pins_.drive(LineStep::sequence, false);
  kestoWaitAtLeast(20);
  pins_.drive(LineStep::resetLow, false);
  kestoWaitAtLeast(200);
  risen_ = false;
}

void BitBangLink::resetIntoProgramming() {
  resetPulse();
  pins_.drive(LineStep::sequence, false);
  pins_.drive(LineStep::clockLow, false);
  kestoWaitAtLeast(1);
}

// The rising edge is paced on the counter from the reading right after the last one:
// with the fastest write seen taken off, so that a write that costs what the fastest did
// lands a whole period after the last, and a slower one later. What calibration
// assumed of the accesses before it plays no part. A hundredth of the period more
// leaves room for the few ticks by which the costs before and after a write's effect
// vary from write to write.
void BitBangLink::rise(SpiPacer& pacer, bool mosi) {
  if (delays_.periodTicks == 0) {
    pins_.drive(LineStep::clockHigh, mosi);
    pacer.mark();
    return;
  }
  const uint64_t period = delays_.periodTicks + delays_.periodTicks / 100 + 1;
  const uint64_t gap = period > fastestWrite_ ? period - fastestWrite_ : 0;
  const uint64_t before = risen_ ? pacer.waitUntil(lastRise_ + gap) : pacer.waitUntil(0);
  pins_.drive(LineStep::clockHigh, mosi);
  lastRise_ = pacer.mark();
  fastestWrite_ = std::min(fastestWrite_, lastRise_ - before);
  risen_ = true;
}

uint32_t BitBangLink::exchange(uint32_t word, bool carriesData) {
  const SpiWait& half = delays_.halfBit;
  // A read delay with a count of 0 times bit 24 like every other bit.
  const SpiWait& bit24 = carriesData && delays_.read.count != 0 ? delays_.read : half;
  uint32_t received = 0;
  SpiPacer pacer;
  // The periods of bits 0 to 23 and 24 to 31 are measured: the one between holds the
  // read delay.
  uint64_t firstRise = 0;
  for (int i = 0; i < 32; ++i) {
    const bool mosi = (word >> (31 - i) & 1u) != 0;
    pins_.drive(LineStep::clockLow, mosi);
    pacer.wait(i == 24 ? bit24 : half);
    received = received << 1 | (pins_.miso() ? 1u : 0u);
    // The schedule restarts after each rising edge: a delay in the status read or in
    // the edge itself never shortens the period up to the next one.
    rise(pacer, mosi);
    if (i == 0 || i == 24) firstRise = lastRise_;
    if ((i == 23 || i == 31) && delays_.periodTicks != 0) {
      clockedTicks_ += lastRise_ - firstRise;
      clockedPeriods_ += i == 23 ? 23 : 7;
    }
    pacer.wait(half);
  }
  pacer.wait(half);
  pins_.drive(LineStep::clockLow, (word & 1u) != 0);
  return received;
}

// Its high phase lasts a half bit too, as every SCK phase must for the device to see it.
void BitBangLink::extraPulse() {
  SpiPacer pacer;
  pacer.wait(delays_.halfBit);
  pins_.drive(LineStep::clockLow, false);
  pacer.wait(delays_.halfBit);
  rise(pacer, false);
  pacer.wait(delays_.halfBit);
}

void BitBangLink::release() {
  resetPulse();
  pins_.drive(LineStep::idle, false);
  pins_.hold(false);
}

}  // namespace kesto::engine
