// The high-resolution counter and millisecond sleep the library times itself with.
#pragma once

#include <cstdint>

namespace kesto::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Counter ticks per second; false when the machine has no high-resolution counter.
  virtual bool frequency(uint64_t& ticksPerSecond) const = 0;
  // The counter's current value; false without a counter.
  virtual bool counter(uint64_t& ticks) const = 0;
  virtual void sleepMs(uint32_t milliseconds) const = 0;
};

// The clock in use: the system's monotonic clock in nanoseconds unless one is installed.
const Clock& clock();
// Installs a clock (tests: one without a counter, or a fake); nullptr restores the system's.
void installClock(const Clock* replacement);

// The machine's monotonic clock in nanoseconds; never replaced (virtual target, tests).
uint64_t monotonicNs();

}  // namespace kesto::platform
