// The parallel port as the QM4870's serial programming interface: SPI mode 0 by
// setting and sampling single port bits, timed by calibrated busy loops.
#pragma once

#include <cstdint>

namespace kesto::engine {

struct SpiDelays {
  uint32_t halfBit = 0;  // busy-loop iterations for each half of an SPI bit
  uint32_t read = 0;     // iterations in place of the half bit before data bit 24 is read
};

// Spins a volatile counter up from 0 to count. The same loop waits and is measured.
void busyLoop(uint32_t count);

// The SPI clock in Hz: the smaller of the bound and one eighth of the device clock.
uint32_t spiClockHz(float clockHz, uint32_t maxSpiHz);

SpiDelays SpiCalibrateDelays(int portBase, float clockHz, uint32_t maxSpiHz);

// Sends word most significant bit first and returns the 32 bits received meanwhile.
// A read delay of 0 times bit 24 like every other bit.
uint32_t SpiExchange(uint32_t word, int portBase, uint32_t halfBitDelay, uint32_t readDelay);

// Resets the device into programming mode, with up to 64 attempts. True when it
// answered, or when simulation mode is on.
bool SpiEnterProgramming(int portBase, uint32_t halfBitDelay);

// Resets the device again and leaves the port idle.
void SpiReleaseTarget(int portBase);

}  // namespace kesto::engine
