// Virtual QM4870s for a benchmark: their own store folder and state files, the
// library started on their ports (LPT1 up to LPT3), and each device's view for the
// figures.
#pragma once

#include <string>
#include <vector>

#include "vtarget/target.h"

namespace kesto::bench {

class VirtualDevice {
 public:
  // Starts the library on fresh virtual devices, one per port, with these options;
  // exits on failure.
  explicit VirtualDevice(const std::string& options, int ports = 1);
  ~VirtualDevice();
  VirtualDevice(const VirtualDevice&) = delete;
  VirtualDevice& operator=(const VirtualDevice&) = delete;

  // Port i from 0 (LPT1).
  int base(size_t i = 0) const { return bases_[i]; }
  vtarget::Target& target(size_t i = 0) const { return *targets_[i]; }
  // The fastest SPI clock device i saw, and its mean inside words, in Hz; 0 when it
  // saw none.
  double fastestSpiHz(size_t i = 0) const;
  double meanSpiHz(size_t i = 0) const;
  // Device i's violations of every kind, added up.
  uint64_t violations(size_t i = 0) const;
  // Device i's violations by kind, "timing 0, read_access 0, ...".
  std::string violationCounts(size_t i = 0) const;

 private:
  std::string folder_;
  std::vector<int> bases_;
  std::vector<vtarget::Target*> targets_;
};

double secondsSince(uint64_t startNs);

}  // namespace kesto::bench
