// Direct access to the claimed ports' registers (base, base + 1, base + 2) for the
// SPI link: one virtual call per access, and no system call with the virtual and
// direct backends. Only those registers are touched: any other address, and every
// address while the driver is closed, reads 0xFF and takes no write.
#pragma once

#include <cstdint>

namespace kesto::portkit {

// Registers of one port, from its base address.
constexpr uint16_t kDataOffset = 0;
constexpr uint16_t kStatusOffset = 1;
constexpr uint16_t kControlOffset = 2;
constexpr uint16_t kRegistersPerPort = 3;

class RegisterAccess {
 public:
  virtual ~RegisterAccess() = default;
  virtual uint8_t in(uint16_t address) = 0;
  virtual void out(uint16_t address, uint8_t value) = 0;
};

// The open backend's registers, or the closed stand-in.
RegisterAccess& registers();

inline uint8_t inRegister(uint16_t address) {
  return registers().in(address);
}
inline void outRegister(uint16_t address, uint8_t value) {
  registers().out(address, value);
}

}  // namespace kesto::portkit
