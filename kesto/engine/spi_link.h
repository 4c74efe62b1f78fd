// The parallel port as the QM4870's serial programming interface: SPI mode 0 by
// setting and sampling single port bits, timed by calibrated busy loops.
#pragma once

#include <cstdint>

namespace kesto::engine {

// One of the link's waits: a busy-loop count, and the least it may last on the
// performance counter. A processor that speeds up after calibration runs the loop
// faster than measured; the floor keeps the wait from getting shorter than asked.
struct SpiWait {
  uint32_t count = 0;     // busy-loop iterations
  uint64_t minTicks = 0;  // counter ticks at the least; 0 without a counter
};

struct SpiDelays {
  SpiWait halfBit;  // each half of an SPI bit
  SpiWait read;     // in place of the half bit before data bit 24 is read
};

// Spins a volatile counter up from 0 to count. The same loop waits and is measured.
void busyLoop(uint32_t count);

// The SPI clock in Hz: the smaller of the bound and one eighth of the device clock.
uint32_t spiClockHz(float clockHz, uint32_t maxSpiHz);

SpiDelays SpiCalibrateDelays(int portBase, float clockHz, uint32_t maxSpiHz);

// Sends word most significant bit first and returns the 32 bits received meanwhile.
// A read delay with a count of 0 times bit 24 like every other bit.
uint32_t SpiExchange(uint32_t word, int portBase, const SpiWait& halfBitDelay,
                     const SpiWait& readDelay);

// Resets the device into programming mode, with up to 64 attempts. True when it
// answered, or when simulation mode is on.
bool SpiEnterProgramming(int portBase, const SpiWait& halfBitDelay);

// Resets the device again and leaves the port idle.
void SpiReleaseTarget(int portBase);

}  // namespace kesto::engine
