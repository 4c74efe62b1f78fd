// The QM4870's serial programming instructions: one 32-bit word each, byte 0 sent
// first. Answers carry the echo in byte 2 (bits 15..8) and read data in byte 3.
#pragma once

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>

#include "kesto/device/device.h"
#include "kesto/kesto.h"

namespace kesto::engine {

constexpr uint32_t kProgrammingEnable = 0xAC530000u;
constexpr uint8_t kEnableEcho = 0x53;  // byte 2 of the answer when the device is in step
constexpr uint32_t kReadSignature = 0x30000500u;
constexpr uint32_t kChipErase = 0xAC800000u;
constexpr uint32_t kReadLockBits = 0x58000000u;

// The device's flash pages, as the image is kept for it.
constexpr int kPageShift = device::kQM4870.pageShift;
constexpr int kPageSize = device::kQM4870.pageSize();
constexpr int kPageCount = device::kQM4870.pageCount;
constexpr int kFlashSize = static_cast<int>(device::kQM4870.flashSize());

constexpr uint32_t setWriteCycleTime(int writeCycleValue) {
  return 0xAC5D0000u | (static_cast<uint32_t>(writeCycleValue) & 0x3Fu);
}

constexpr uint32_t loadPageByte(int offset, uint8_t data) {
  const uint32_t opcode = (offset & 1) != 0 ? 0x48u : 0x40u;
  return opcode << 24 | ((static_cast<uint32_t>(offset) >> 1) & 0x3Fu) << 10 | data;
}

constexpr uint32_t writePage(int page) {
  return 0x4C000000u | (static_cast<uint32_t>(page) & 0xFFu) << 16;
}

constexpr uint32_t readByte(uint32_t address) {
  const uint32_t opcode = (address & 1) != 0 ? 0x28u : 0x20u;
  return opcode << 24 | ((address >> 7) & 0xFFu) << 16 | ((address >> 1) & 0x3Fu) << 10;
}

// Lock flags go out inverted: a set flag is a 0 bit.
constexpr uint32_t writeLockBits(int lockFlags) {
  return 0xACE00000u | (~static_cast<uint32_t>(lockFlags) & 0x1Fu);
}

constexpr int lockFlagsFromAnswer(uint32_t answer) {
  return static_cast<int>(~answer & 0x1Fu);
}

constexpr uint8_t answerData(uint32_t answer) {
  return static_cast<uint8_t>(answer & 0xFFu);
}
constexpr uint8_t answerEcho(uint32_t answer) {
  return static_cast<uint8_t>(answer >> 8);
}

// The device clock as the timing sees it: one that is not a positive finite number
// (negative, NaN, infinite) runs as no clock at all, as one below 8 Hz does.
constexpr double usableClockHz(float clockHz) {
  return clockHz > 0.0f && clockHz <= FLT_MAX ? static_cast<double>(clockHz) : 0.0;
}

// The write-cycle value for the device clock: 1 + floor(usable clock / 800000),
// clamped before the conversion, which a huge clock would overflow; only the low six
// bits reach the device.
constexpr int writeCycleValue(float clockHz) {
  return 1 + static_cast<int>(std::min(usableClockHz(clockHz) / 800000.0, double{INT_MAX - 1}));
}

}  // namespace kesto::engine
