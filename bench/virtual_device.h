// A virtual QM4870 for a benchmark: its own store folder and state file, the library
// started on its port, and the device's view for the figures.
#pragma once

#include <string>

#include "vtarget/target.h"

namespace kesto::bench {

class VirtualDevice {
 public:
  // Starts the library on a fresh virtual device with these options; exits on failure.
  explicit VirtualDevice(const std::string& options);
  ~VirtualDevice();
  VirtualDevice(const VirtualDevice&) = delete;
  VirtualDevice& operator=(const VirtualDevice&) = delete;

  int base() const { return base_; }
  vtarget::Target& target() const { return *target_; }
  // The fastest SPI clock the device saw, in Hz; 0 when it saw none.
  double fastestSpiHz() const;
  // The device's violations of every kind, added up.
  uint64_t violations() const;

 private:
  std::string folder_;
  int base_ = 0;
  vtarget::Target* target_ = nullptr;
};

double secondsSince(uint64_t startNs);

}  // namespace kesto::bench
