#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace kesto::platform {
namespace {

class SystemClock final : public Clock {
 public:
  bool frequency(uint64_t& ticksPerSecond) const override {
    ticksPerSecond = 1000000000u;
    return true;
  }
  bool counter(uint64_t& ticks) const override {
    ticks = monotonicNs();
    return true;
  }
  void sleepMs(uint32_t milliseconds) const override {
    timespec request{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
  }
};

const SystemClock systemClock;
std::atomic<const Clock*> installed{nullptr};

}  // namespace

const Clock& clock() {
  const Clock* c = installed.load(std::memory_order_acquire);
  return c != nullptr ? *c : systemClock;
}

void installClock(const Clock* replacement) {
  installed.store(replacement, std::memory_order_release);
}

uint64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace kesto::platform
