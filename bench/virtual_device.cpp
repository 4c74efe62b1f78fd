/*
 * Sets up a throwaway folder of virtual target state files, starts the library on them through
 * environment variables, then turns the statistics each target gathers into clock rates and
 * violation counts. The variables and the started library belong to the whole process, so one
 * object should be gone before the next is built.
 */
#include "bench/virtual_device.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "kesto/kesto.h"
#include "platform/clock.h"

namespace kesto::bench {

VirtualDevice::VirtualDevice(const std::string& options, int ports) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/kesto-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  // Taken only now, because mkdtemp writes the unique name over the X's in place.
  folder_ = pattern;
  std::vector<std::string> files;
  std::string list;
  for (int n = 1; n <= ports; ++n) {
    files.push_back(folder_ + "/target" + std::to_string(n) + ".state");
    // Two ports give "…/target1.state:…/target2.state", in LPT order.
    list += (n == 1 ? "" : ":") + files.back();
  }
  // All three must be set before kestoInit opens the ports.
  setenv("KESTO_ROOT", folder_.c_str(), 1);
  setenv("KESTO_VIRTUAL_TARGET", list.c_str(), 1);
  setenv("KESTO_VIRTUAL_OPTIONS", options.c_str(), 1);
  if (kestoInit() != 1 || kestoGetNumParPorts() != ports) {
    std::fprintf(stderr, "cannot start the virtual devices\n");
    std::exit(1);
  }
  for (int n = 1; n <= ports; ++n) {
    bases_.push_back(kestoGetParPortBaseAdr(n));
    // Looked up by the same path string as in the list; LPT n is index n - 1.
    targets_.push_back(vtarget::activeTarget(files[static_cast<size_t>(n - 1)]));
    if (targets_.back() == nullptr) {
      std::fprintf(stderr, "no virtual device on LPT%d\n", n);
      std::exit(1);
    }
  }
}

VirtualDevice::~VirtualDevice() {
  // Released first, while the state files' folder still exists.
  kestoRelease();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

double VirtualDevice::fastestSpiHz(size_t i) const {
  const uint64_t period = targets_[i]->statistics().shortestPeriodNs;
  // The shortest period is the fastest clock: 4000 ns gives 250000 Hz.
  return period == vtarget::kNotSeen || period == 0 ? 0.0 : 1e9 / static_cast<double>(period);
}

double VirtualDevice::meanSpiHz(size_t i) const {
  const vtarget::ClockFigures& clock = targets_[i]->clockFigures();
  // Total periods over total time, so long periods weigh more than in an average of rates.
  return clock.periodSumNs == 0
             ? 0.0
             : 1e9 * static_cast<double>(clock.periods) / static_cast<double>(clock.periodSumNs);
}

uint64_t VirtualDevice::violations(size_t i) const {
  uint64_t total = 0;
  for (uint64_t n : targets_[i]->statistics().violations) total += n;
  return total;
}

std::string VirtualDevice::violationCounts(size_t i) const {
  std::string text;
  for (size_t kind = 0; kind < vtarget::kViolationKinds; ++kind) {
    if (!text.empty()) text += ", ";
    text += std::string(vtarget::kViolationNames[kind]) + " " +
            std::to_string(targets_[i]->statistics().violations[kind]);
  }
  return text;
}

double secondsSince(uint64_t startNs) {
  // startNs must come from platform::monotonicNs; a later value would wrap the unsigned
  // difference.
  return static_cast<double>(platform::monotonicNs() - startNs) / 1e9;
}

}  // namespace kesto::bench
