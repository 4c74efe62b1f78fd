// The parallel port's lines as the SPI link drives them, and the only values its
// registers ever take.
#pragma once

#include <cstdint>

namespace kesto::engine {

// Register offsets from the port's base address.
constexpr uint16_t kDataRegister = 0;
constexpr uint16_t kStatusRegister = 1;
constexpr uint16_t kControlRegister = 2;

// Data register lines.
constexpr uint8_t kSck = 0x10;   // pin 6, serial clock
constexpr uint8_t kMosi = 0x20;  // pin 7, data to the device
// Status register line.
constexpr uint8_t kMiso = 0x20;  // pin 12, data from the device

// Data register values.
constexpr uint8_t kDataIdle = 0xC8;        // idle, calibration, last step of release
constexpr uint8_t kDataSequence = 0xC9;    // enable and release sequences, reset high
constexpr uint8_t kDataResetPulse = 0x89;  // reset line low
constexpr uint8_t kDataClockLow = 0x49;    // programming mode, SCK low (| kMosi)
constexpr uint8_t kDataClockHigh = kDataClockLow | kSck;  // 0x59, SCK high (| kMosi)

// Control register values.
constexpr uint8_t kControlHeld = 0x02;      // a transaction holds the device
constexpr uint8_t kControlReleased = 0x00;  // after release

}  // namespace kesto::engine
