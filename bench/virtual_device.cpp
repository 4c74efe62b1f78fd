#include "bench/virtual_device.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "kesto/kesto.h"
#include "platform/clock.h"

namespace kesto::bench {

VirtualDevice::VirtualDevice(const std::string& options) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/kesto-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  folder_ = pattern;
  setenv("KESTO_ROOT", folder_.c_str(), 1);
  setenv("KESTO_VIRTUAL_TARGET", (folder_ + "/target.state").c_str(), 1);
  setenv("KESTO_VIRTUAL_OPTIONS", options.c_str(), 1);
  if (kestoInit() != 1 || (target_ = vtarget::activeTarget()) == nullptr) {
    std::fprintf(stderr, "cannot start the virtual device\n");
    std::exit(1);
  }
  base_ = kestoGetParPortBaseAdr(1);
}

VirtualDevice::~VirtualDevice() {
  kestoRelease();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

double VirtualDevice::fastestSpiHz() const {
  const uint64_t period = target_->statistics().shortestPeriodNs;
  return period == vtarget::kNotSeen || period == 0 ? 0.0 : 1e9 / static_cast<double>(period);
}

uint64_t VirtualDevice::violations() const {
  uint64_t total = 0;
  for (uint64_t n : target_->statistics().violations) total += n;
  return total;
}

double secondsSince(uint64_t startNs) {
  return static_cast<double>(platform::monotonicNs() - startNs) / 1e9;
}

}  // namespace kesto::bench
