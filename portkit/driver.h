// An open driver: the registers of the ports it claimed, and the way to let them go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "portkit/registers.h"

namespace kesto::portkit {

// How a port is reached.
enum class Access : uint8_t {
  kNone,     // not at all: a port the kernel lists that was left out
  kPpdev,    // through the kernel's ppdev driver, /dev/parportN
  kDirect,   // through the processor's port instructions
  kVirtual,  // a virtual target's port
};

// A claimed port: its base address, how it is reached, and N of the kernel's parportN
// (-1 for a virtual port).
struct PortEntry {
  uint16_t base;
  Access access;
  int parport;
};

class Driver : public RegisterAccess {
 public:
  // The claimed ports, LPT1 first.
  virtual std::vector<PortEntry> ports() const = 0;
  // Lets the ports go. False, with the reason, when the driver has to stay open.
  virtual bool close(std::string& error) = 0;
};

}  // namespace kesto::portkit
