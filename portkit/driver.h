// An open driver: the registers of the ports it claimed, and the way to let them go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "portkit/registers.h"

namespace kesto::portkit {

// Registers of one port, from its base address.
constexpr uint16_t kDataOffset = 0;
constexpr uint16_t kStatusOffset = 1;
constexpr uint16_t kControlOffset = 2;
constexpr uint16_t kRegistersPerPort = 3;

class Driver : public RegisterAccess {
 public:
  // Base addresses of the claimed ports, LPT1 first.
  virtual std::vector<uint16_t> bases() const = 0;
  // Lets the ports go. False, with the reason, when the driver has to stay open.
  virtual bool close(std::string& error) = 0;
};

}  // namespace kesto::portkit
