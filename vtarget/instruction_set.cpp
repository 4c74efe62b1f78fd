/*
 * Looks up instruction words by comparing their fixed bits with a table, which must stay in enum
 * order because it is also indexed by kind.
 */
#include "vtarget/instruction_set.h"

namespace kesto::vtarget {

static_assert(
    [] {
      for (size_t i = 0; i < kInstructionKinds; ++i) {
        if (static_cast<size_t>(kInstructionSet[i].kind) != i) return false;
      }
      return true;
    }(),
    "the instruction table follows the order of InstructionKind");

const InstructionPattern& instructionPattern(InstructionKind kind) {
  return kInstructionSet[static_cast<size_t>(kind)];
}

std::optional<InstructionKind> decodeWord(uint32_t word) {
  for (const InstructionPattern& pattern : kInstructionSet) {
    if ((word & pattern.mask) == pattern.value) return pattern.kind;
  }
  return std::nullopt;
}

std::optional<InstructionKind> decodeDataRequest(uint32_t top24) {
  for (const InstructionPattern& pattern : kInstructionSet) {
    // Byte 3 is shifted out of mask and value: 0x280104 masked with 0xF70003 gives 0x200000, which
    // is a read byte.
    if (pattern.answersData && (top24 & (pattern.mask >> 8)) == (pattern.value >> 8)) {
      return pattern.kind;
    }
  }
  return std::nullopt;
}

}  // namespace kesto::vtarget
