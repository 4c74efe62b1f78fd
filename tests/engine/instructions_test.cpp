// Instruction words and the write-cycle value, from the device's instruction table.
#include "kesto/engine/instructions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

namespace kesto::engine {
namespace {

// The address is split in page loads and reads: its lowest bit goes to bit 27 and the rest starts
// at bit 10. For loadPageByte(5, 0xA5), 5 is odd, which sets 0x08000000, and 2 << 10 gives 0x0800.
// Lock flags are sent inverted in five bits, so 0x0B becomes 0x14, and a write cycle value keeps
// its low six bits, so 0x7F becomes 0x3F.
TEST(Instructions, WordsOfTheTable) {
  const struct {
    uint32_t word;
    uint32_t expected;
  } cases[] = {
      {kProgrammingEnable, 0xAC530000u},
      {kReadSignature, 0x30000500u},
      {kChipErase, 0xAC800000u},
      {kReadLockBits, 0x58000000u},
      {loadPageByte(5, 0xA5), 0x480008A5u},
      {loadPageByte(0, 0x12), 0x40000012u},
      {loadPageByte(127, 0xFF), 0x4800FCFFu},
      {readByte(0x1234), 0x20246800u},
      {readByte(0x7FFF), 0x28FFFC00u},
      {readByte(0x0000), 0x20000000u},
      {writePage(0x24), 0x4C240000u},
      {writePage(0xFF), 0x4CFF0000u},
      {writeLockBits(0x0B), 0xACE00014u},
      {writeLockBits(0x00), 0xACE0001Fu},
      {writeLockBits(0x1F), 0xACE00000u},
      {setWriteCycleTime(19), 0xAC5D0013u},
      {setWriteCycleTime(0x7F), 0xAC5D003Fu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.word, c.expected) << std::hex << c.expected;
  }
}

// The values for ordinary clocks are one more than the whole 800000s in the clock: 24000000 /
// 800000 + 1 = 31, while 799999 gives 1.
TEST(Instructions, WriteCycleValueFromTheClock) {
  const struct {
    float clockHz;
    int value;
    uint32_t word;
  } cases[] = {
      {14745600.0f, 19, 0xAC5D0013u},
      {24000000.0f, 31, 0xAC5D001Fu},
      {3000000.0f, 4, 0xAC5D0004u},
      {800000.0f, 2, 0xAC5D0002u},
      {799999.0f, 1, 0xAC5D0001u},
      // Not a positive finite clock: as below 8 Hz. The largest float stays defined.
      {-8.0f, 1, 0xAC5D0001u},
      {-1e30f, 1, 0xAC5D0001u},
      {NAN, 1, 0xAC5D0001u},
      {INFINITY, 1, 0xAC5D0001u},
      {-INFINITY, 1, 0xAC5D0001u},
      {FLT_MAX, INT_MAX, 0xAC5D003Fu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writeCycleValue(c.clockHz), c.value) << c.clockHz;
    EXPECT_EQ(setWriteCycleTime(writeCycleValue(c.clockHz)), c.word) << c.clockHz;
  }
}

TEST(Instructions, AnswerFields) {
  // The echo is the second lowest byte, the data the lowest.
  EXPECT_EQ(answerEcho(0xFFFF53FFu), 0x53);
  EXPECT_EQ(answerData(0x123456A5u), 0xA5);
  // Lock bits come back inverted in the low five bits.
  EXPECT_EQ(lockFlagsFromAnswer(0xFFFFFFF4u), 0x0B);
  EXPECT_EQ(lockFlagsFromAnswer(0x000000FFu), 0x00);
  // Only the low five bits count: they are all zero here, so every flag is set, and the three ones
  // above them are dropped.
  EXPECT_EQ(lockFlagsFromAnswer(0x000000E0u), 0x1F);
}

}  // namespace
}  // namespace kesto::engine
