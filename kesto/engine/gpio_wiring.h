// The gpio cable as a Raspberry Pi's 40-pin header carries it to the target's 6-pin
// programming header: the lines its defaults use, their BCM numbers and pins. The
// Pi's GPIO runs at 3.3 V and is not 5 V tolerant: a target powered above 3.3 V needs
// a level shifter between the two headers.
#pragma once

#include <cstdint>
#include <string_view>

#include "kesto/engine/spi_lines.h"

namespace kesto::engine {

struct GpioCableLine {
  const char* signal;  // its name on the target's header
  int bcm;             // the Pi's GPIO number (the line's offset on gpiochip0); -1 for ground
  uint8_t piPin;       // on the Pi's 40-pin header
  uint8_t headerPin;   // on the target's header
  LineKind kind;
  const char* role;
};

constexpr GpioCableLine kGpioCableLines[] = {
    {"SCK", 11, 23, 3, LineKind::toDevice, "serial clock (SPI0 SCLK)"},
    {"MOSI", 10, 19, 4, LineKind::toDevice, "serial data to the device (SPI0 MOSI)"},
    {"MISO", 9, 21, 1, LineKind::fromDevice, "serial data from the device (SPI0 MISO)"},
    {"RESET", 25, 22, 5, LineKind::toDevice, "low for 200 us resets the device into programming"},
    {"GND", -1, 20, 6, LineKind::ground, "ground of Pi and target"},
};

// The Pi's header: pins 1 and 17 are 3.3 V, 2 and 4 are 5 V, these are ground.
constexpr uint8_t kPiHeaderPins = 40;
constexpr uint8_t kPiGroundPins[] = {6, 9, 14, 20, 25, 30, 34, 39};
constexpr uint8_t kPi3v3Pins[] = {1, 17};
constexpr uint8_t kPi5vPins[] = {2, 4};
// The BCM number on each of the Pi's header pins, -1 for a supply or ground pin.
constexpr int kPiPinBcm[kPiHeaderPins + 1] = {
    -1, -1, -1, 2,  -1, 3,  -1, 4,  14, -1, 15, 17, 18, 27, -1, 22, 23, -1, 24, 10, -1,
    9,  25, 11, 8,  -1, 7,  0,  1,  5,  -1, 6,  12, 13, -1, 19, 16, 26, 20, -1, 21};

constexpr bool gpioWiringMatchesHeader() {
  for (const GpioCableLine& line : kGpioCableLines) {
    if (line.kind == LineKind::ground) {
      bool ground = false;
      for (const uint8_t pin : kPiGroundPins) ground = ground || pin == line.piPin;
      if (!ground) return false;
    } else if (kPiPinBcm[line.piPin] != line.bcm) {
      return false;
    }
    if (!onTheHeader(line.signal, line.headerPin)) return false;
  }
  return true;
}
static_assert(gpioWiringMatchesHeader());

}  // namespace kesto::engine
