// Microsecond waits: a spin on the high-resolution counter, never a sleep.
#include <atomic>
#include <cstdint>

#include "kesto/kesto.h"
#include "kesto/library/wait.h"
#include "platform/clock.h"

namespace {

constexpr uint64_t kNotMeasured = 0;
constexpr uint64_t kNoCounter = ~uint64_t{0};
// A counter below 500 kHz rounds to 0 ticks per microsecond; such a counter is
// marked here and waited on in whole ticks, rounded up, so a wait is never short.
constexpr uint64_t kSlowCounter = kNoCounter - 1;

std::atomic<uint64_t> ticksPerMicrosecond{kNotMeasured};
std::atomic<uint64_t> slowCounterHz{0};

uint64_t measure() {
  uint64_t f = 0;
  if (!kesto::platform::clock().frequency(f) || f == 0) return kNoCounter;
  const uint64_t rounded = (f + 500000) / 1000000;
  if (rounded == 0) {
    slowCounterHz.store(f, std::memory_order_relaxed);
    return kSlowCounter;
  }
  return rounded;
}

}  // namespace

void kesto::library::forgetCounterRate() {
  ticksPerMicrosecond.store(kNotMeasured);
}

extern "C" void kestoWaitAtLeast(uint32_t microseconds) {
  // Release and acquire: a thread that sees the slow-counter mark sees its rate too.
  uint64_t perUs = ticksPerMicrosecond.load(std::memory_order_acquire);
  if (perUs == kNotMeasured) {
    perUs = measure();
    ticksPerMicrosecond.store(perUs, std::memory_order_release);
  }
  const kesto::platform::Clock& clock = kesto::platform::clock();
  uint64_t start = 0;
  clock.counter(start);
  uint64_t ticks;
  if (perUs == kSlowCounter) {
    const uint64_t hz = slowCounterHz.load(std::memory_order_relaxed);
    ticks = (uint64_t{microseconds} * hz + 999999) / 1000000;
  } else {
    ticks = uint64_t{microseconds} * perUs;  // with the no-counter mark: -us, already past
  }
  const uint64_t deadline = start + ticks;
  uint64_t now = 0;
  do {
    clock.counter(now);
  } while (static_cast<int64_t>(deadline - now) > 0);
}
