// The device's instruction words: which of them it knows, and the fields they carry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kesto::vtarget {

enum class InstructionKind : uint8_t {
  programmingEnable,
  readSignature,
  setWriteCycle,
  chipErase,
  loadPageByte,
  writePage,
  readByte,
  writeLockBits,
  readLockBits,
};
constexpr size_t kInstructionKinds = 9;

struct InstructionPattern {
  InstructionKind kind;
  std::string_view name;  // key in the statistics
  uint32_t mask;          // bits that must match value; the rest carry fields
  uint32_t value;
  bool answersData;  // byte 3 of the answer carries data
};

inline constexpr std::array<InstructionPattern, kInstructionKinds> kInstructionSet = {{
    {InstructionKind::programmingEnable, "programming_enable", 0xFFFFFFFF, 0xAC530000, false},
    {InstructionKind::readSignature, "read_signature", 0xFFFFFFFF, 0x30000500, true},
    // byte 3: the write-cycle value, 6 bits
    {InstructionKind::setWriteCycle, "set_write_cycle", 0xFFFFFFC0, 0xAC5D0000, false},
    {InstructionKind::chipErase, "chip_erase", 0xFFFFFFFF, 0xAC800000, false},
    // byte 0 bit 3: odd offset; byte 2 bits 7..2: offset >> 1; byte 3: the data
    {InstructionKind::loadPageByte, "load_page_byte", 0xF7FF0300, 0x40000000, false},
    // byte 1: the page
    {InstructionKind::writePage, "write_page", 0xFF00FFFF, 0x4C000000, false},
    // byte 0 bit 3: odd address; byte 1: the page; byte 2 bits 7..2: offset >> 1
    {InstructionKind::readByte, "read_byte", 0xF70003FF, 0x20000000, true},
    // byte 3: the wire lock bits, 5 bits
    {InstructionKind::writeLockBits, "write_lock_bits", 0xFFFFFFE0, 0xACE00000, false},
    {InstructionKind::readLockBits, "read_lock_bits", 0xFFFFFFFF, 0x58000000, true},
}};

const InstructionPattern& instructionPattern(InstructionKind kind);

// The instruction a whole word encodes; none for an unknown word.
std::optional<InstructionKind> decodeWord(uint32_t word);
// The data-answering instruction whose first three bytes are top24 (the word >> 8).
std::optional<InstructionKind> decodeDataRequest(uint32_t top24);

constexpr uint8_t byteOf(uint32_t word, int index) {
  return static_cast<uint8_t>(word >> (8 * (3 - index)));
}
// Load page byte: offset in the page; read byte: the whole address.
constexpr size_t pageOffsetOf(uint32_t word) {
  return ((byteOf(word, 2) >> 2) << 1) | ((byteOf(word, 0) >> 3) & 1);
}
constexpr size_t byteAddressOf(uint32_t word) {
  return (size_t{byteOf(word, 1)} << 7) | pageOffsetOf(word);
}

}  // namespace kesto::vtarget
