// How the device hangs on the parallel port: the lines it obeys and the data-register
// values a well-behaved host writes.
#pragma once

#include <array>
#include <cstdint>

namespace kesto::vtarget {

// Data register bits the device listens to.
constexpr uint8_t kSckLine = 0x10;
constexpr uint8_t kMosiLine = 0x20;
constexpr uint8_t kResetLine = 0x40;  // low resets the device

// Status register bit that carries MISO; the other status bits read 0.
constexpr uint8_t kMisoLine = 0x20;

// The control register's value while the host holds the port for a transaction.
constexpr uint8_t kHeldControl = 0x02;

// MISO wherever the device shifts out neither echo nor data, and when absent.
constexpr bool kMisoFiller = true;

// The only values the host's sequences put on the data register.
constexpr std::array<uint8_t, 7> kPortValues = {0xC8, 0xC9, 0x89, 0x49, 0x69, 0x59, 0x79};

constexpr bool portValueAllowed(uint8_t value) {
  for (uint8_t allowed : kPortValues) {
    if (allowed == value) return true;
  }
  return false;
}

}  // namespace kesto::vtarget
