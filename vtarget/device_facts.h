// Sizes and times of the QM4870 as the model reproduces them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesto::vtarget {

constexpr size_t kFlashSize = 32768;
constexpr size_t kPageSize = 128;
constexpr size_t kPageCount = kFlashSize / kPageSize;

constexpr uint8_t kDefaultSignature = 0x01;
constexpr double kDefaultClockMhz = 14.7456;

// A low pulse on the reset line at least this long resets the serial logic.
constexpr uint64_t kResetPulseNs = 200'000;
// Read data is ready this long after the rising SCK edge of bit 23.
constexpr uint64_t kReadAccessNs = 5'000;
// Busy times, from the rising edge that completes the instruction.
constexpr uint64_t kWritePageBusyNs = 5'000'000;
constexpr uint64_t kChipEraseBusyNs = 450'000'000;
// An SCK high or low phase must last at least this many device clock periods.
constexpr double kMinPhaseClocks = 2.0;

}  // namespace kesto::vtarget
