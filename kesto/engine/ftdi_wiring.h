// The FTDI cable as an adapter's pins carry it to the target's 6-pin programming
// header: which ADBUS pin (an FT232H breakout's AD0 to AD7, or the first interface's of
// an FT2232H or FT4232H) carries each signal by default. The link, --pinout and the
// wiring picture read this table. The adapter's I/O runs at 3.3 V: a target powered
// above that needs a level shifter between the two.
#pragma once

#include <cstdint>
#include <string_view>

#include "kesto/engine/spi_lines.h"

namespace kesto::engine {

struct FtdiCableLine {
  const char* signal;  // its name on the target's header
  const char* pin;     // the adapter's pin name
  uint8_t adbus;       // its bit in the low byte of pins
  LineKind kind;
  uint8_t headerPin;
  const char* role;
};

constexpr FtdiCableLine kFtdiCableLines[] = {
    {"SCK", "AD0", 0, LineKind::toDevice, 3, "serial clock (the MPSSE clock out)"},
    {"MOSI", "AD1", 1, LineKind::toDevice, 4, "serial data to the device (MPSSE data out)"},
    {"MISO", "AD2", 2, LineKind::fromDevice, 1, "serial data from the device (MPSSE data in)"},
    {"RESET", "AD4", 4, LineKind::toDevice, 5, "low for 200 us resets the device into programming"},
    {"GND", "GND", 0, LineKind::ground, 6, "ground of adapter and target"},
};

// The ADBUS bit of a signal in the table.
constexpr uint8_t ftdiPinOf(std::string_view signal) {
  for (const FtdiCableLine& line : kFtdiCableLines) {
    if (line.signal == signal) return line.adbus;
  }
  return 0xFF;
}

// The same signals on the same header pins as the parallel-port cable.
constexpr bool ftdiWiringMatchesHeader() {
  for (const FtdiCableLine& line : kFtdiCableLines) {
    if (!onTheHeader(line.signal, line.headerPin)) return false;
  }
  return true;
}
static_assert(ftdiWiringMatchesHeader());

}  // namespace kesto::engine
