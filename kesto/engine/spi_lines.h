// The parallel port's lines as the SPI link drives them, the only values its
// registers ever take, and the cable that carries the lines to the target.
#pragma once

#include <cstdint>
#include <string_view>

#include "portkit/registers.h"

namespace kesto::engine {

// Data register lines.
constexpr uint8_t kSck = 0x10;    // pin 6, serial clock
constexpr uint8_t kMosi = 0x20;   // pin 7, data to the device
constexpr uint8_t kReset = 0x40;  // pin 8, low resets the device
// Status register line.
constexpr uint8_t kMiso = 0x20;  // pin 12, data from the device

// Data register values.
constexpr uint8_t kDataIdle = 0xC8;        // idle, calibration, last step of release
constexpr uint8_t kDataSequence = 0xC9;    // enable and release sequences, reset high
constexpr uint8_t kDataResetPulse = 0x89;  // reset line low
constexpr uint8_t kDataClockLow = 0x49;    // programming mode, SCK low (| kMosi)
constexpr uint8_t kDataClockHigh = kDataClockLow | kSck;  // 0x59, SCK high (| kMosi)
static_assert(kDataResetPulse == (kDataSequence & ~kReset));
static_assert((kDataIdle & kReset) != 0 && (kDataClockLow & kReset) != 0);
static_assert((kDataClockLow & (kSck | kMosi)) == 0);

// Control register values.
constexpr uint8_t kControlHeld = 0x02;      // a transaction holds the device
constexpr uint8_t kControlReleased = 0x00;  // after release

// ---- The cable --------------------------------------------------------------------
// The 25-pin connector of the PC's parallel port to the target's 6-pin programming
// header (2 x 3, 0.1 inch), a series resistor in each signal line. The target runs on
// its own supply; only ground is common with the PC.

enum class LineKind : uint8_t {
  toDevice,    // driven by the PC
  fromDevice,  // driven by the device, read by the PC
  ground,      // common ground
  unwired,     // a data line the sequences drive that the cable leaves open
};

struct CableLine {
  const char* signal;  // its name on the header, or the data bit's for an open line
  uint8_t firstPin;    // on the 25-pin connector
  uint8_t lastPin;     // the same, but for ground, which takes pins 18 to 25
  uint16_t reg;        // the register that carries it (not for ground)
  uint8_t bit;         // its bit there; 0 for ground
  LineKind kind;
  uint8_t headerPin;   // on the target's header; 0: not wired
  uint16_t seriesOhms; // resistor in the line; 0: none
  const char* role;
};

constexpr uint16_t kSeriesOhms = 330;
// The header's pin of the target's own supply, which the cable leaves unconnected.
constexpr uint8_t kHeaderSupplyPin = 2;
constexpr uint8_t kHeaderPins = 6;

constexpr CableLine kCableLines[] = {
    {"SCK", 6, 6, portkit::kDataOffset, kSck, LineKind::toDevice, 3, kSeriesOhms, "serial clock"},
    {"MOSI", 7, 7, portkit::kDataOffset, kMosi, LineKind::toDevice, 4, kSeriesOhms,
     "serial data to the device"},
    {"MISO", 12, 12, portkit::kStatusOffset, kMiso, LineKind::fromDevice, 1, kSeriesOhms,
     "serial data from the device"},
    {"RESET", 8, 8, portkit::kDataOffset, kReset, LineKind::toDevice, 5, kSeriesOhms,
     "low for 200 us resets the device into programming"},
    {"GND", 18, 25, portkit::kDataOffset, 0, LineKind::ground, 6, 0, "ground of PC and target"},
    {"D0", 2, 2, portkit::kDataOffset, 0x01, LineKind::unwired, 0, 0,
     "high from enable to the end of release"},
    {"D1", 3, 3, portkit::kDataOffset, 0x02, LineKind::unwired, 0, 0, "always low"},
    {"D2", 4, 4, portkit::kDataOffset, 0x04, LineKind::unwired, 0, 0, "always low"},
    {"D3", 5, 5, portkit::kDataOffset, 0x08, LineKind::unwired, 0, 0, "always high"},
    {"D7", 9, 9, portkit::kDataOffset, 0x80, LineKind::unwired, 0, 0,
     "low while the device is in programming mode (a buffer's enable)"},
};

// Data bit n leaves the connector on pin 2 + n; status bit 5 (paper out) on pin 12.
constexpr bool pinsMatchBits() {
  for (const CableLine& line : kCableLines) {
    if (line.kind == LineKind::ground) continue;
    int bit = 0;
    while ((line.bit >> bit) != 1) ++bit;
    const int pin = line.reg == portkit::kDataOffset ? 2 + bit : (bit == 5 ? 12 : -1);
    if (pin != line.firstPin || line.lastPin != line.firstPin) return false;
  }
  return true;
}
static_assert(pinsMatchBits());

// Whether a signal reaches the target's header on the pin this cable uses for it: every
// cable's lines land on the same header.
constexpr bool onTheHeader(std::string_view signal, uint8_t headerPin) {
  for (const CableLine& line : kCableLines) {
    if (line.headerPin == headerPin && std::string_view(line.signal) == signal) return true;
  }
  return false;
}

}  // namespace kesto::engine
