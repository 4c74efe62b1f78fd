// The benchmarks' job: erase, program and verify a whole 32 KiB image of random
// bytes at 14.7456 MHz and the dialog's 300 kHz, and what the protocol itself takes.
#pragma once

#include <cstdint>

#include "kesto/kesto.h"

namespace kesto::bench {

constexpr float kClockHz = 14745600.0f;
constexpr uint32_t kSpiHz = 300000;
constexpr const char* kClockOption = "clock=14.7456";

// Fills a fresh image with 32768 random bytes from seed; exits when memory runs out.
void fillRandomImage(Mem8051& image, unsigned seed);

// What one erase, program and verify of a fresh random image came to.
struct TimedRun {
  uint32_t result;
  double seconds;
};
// The benchmarks' job on the port at portBase, timed as a whole.
TimedRun programRandomImage(int portBase);

// Every exchange's 32 bits and closing half bit at spiHz, the 10 us read delay in place
// of a half bit for each read, the page waits and the erase.
double protocolFloorSeconds(uint32_t spiHz = kSpiHz);
// The part of it that is waiting with the port still: the page waits and the erase.
double protocolWaitSeconds();

}  // namespace kesto::bench
