// The lock bits, kept in wire sense (a 0 bit is a set flag), and what they protect.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesto::vtarget {

// Wire bits of an erased device: no flag set.
constexpr uint8_t kLockBitsErased = 0x1F;
// What read byte answers on a read-protected device.
constexpr uint8_t kReadProtectedValue = 0x00;

// The host's lock flags (bit 0 read protection, bits 1..3 size index k, bit 4 boot block).
constexpr uint8_t lockFlags(uint8_t wireBits) {
  return static_cast<uint8_t>(~wireBits & 0x1F);
}
constexpr uint8_t wireBits(uint8_t lockFlags) {
  return static_cast<uint8_t>(~lockFlags & 0x1F);
}

constexpr bool readProtected(uint8_t wireBits) {
  return (lockFlags(wireBits) & 0x01) != 0;
}

// Write protection: the upper 256 << k bytes for k = 1..6, all of the flash for 7, and
// the boot block (page 0) on its own flag.
bool pageWriteProtected(uint8_t wireBits, size_t page);

}  // namespace kesto::vtarget
