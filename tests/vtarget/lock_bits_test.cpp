// What the lock flags protect, alone and through the protocol.
#include <gtest/gtest.h>

#include "tests/vtarget/target_fixture.h"
#include "vtarget/lock_bits.h"

namespace kesto::vtarget::test {
namespace {

struct ProtectionCase {
  uint8_t flags;
  size_t firstProtected;  // pages from here to the end are protected (256: none)
  bool bootBlock;
};

TEST(LockBits, WriteProtectionCoversTheUpperPagesAndTheBootBlock) {
  const ProtectionCase cases[] = {
      {0x00, 256, false}, {0x01, 256, false}, {0x02, 252, false}, {0x04, 248, false},
      {0x06, 240, false}, {0x08, 224, false}, {0x0A, 192, false}, {0x0C, 128, false},
      {0x0E, 0, false},   {0x10, 256, true},  {0x1B, 192, true},
  };
  for (const ProtectionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int{c.flags});
    const uint8_t wire = wireBits(c.flags);
    EXPECT_EQ(pageWriteProtected(wire, 0), c.bootBlock || c.firstProtected == 0);
    for (size_t page = 1; page < kPageCount; ++page) {
      ASSERT_EQ(pageWriteProtected(wire, page), page >= c.firstProtected) << page;
    }
    EXPECT_EQ(readProtected(wire), (c.flags & 1) != 0);
  }
}

TEST_F(TargetTest, WriteLockBitsOnlySetsFlags) {
  openEnabled();
  exchange(writeLockBitsWord(0x02));
  exchange(writeLockBitsWord(0x10));
  exchange(writeLockBitsWord(0x00));
  EXPECT_EQ((~exchange(kReadLockBitsWord, true)) & 0x1F, 0x12u);
  EXPECT_EQ(stats().count(InstructionKind::writeLockBits), 3u);
}

TEST_F(TargetTest, WriteProtectedPagesRefuseWritePage) {
  openEnabled();
  exchange(writeLockBitsWord(0x12));  // upper 512 bytes and the boot block
  const std::vector<uint8_t> zeros(128, 0x00);
  for (unsigned page : {0u, 1u, 251u, 252u, 255u}) host().programPage(page, zeros);
  EXPECT_EQ(host().readByte(0), 0xFF);
  EXPECT_EQ(host().readByte(1 * 128), 0x00);
  EXPECT_EQ(host().readByte(251 * 128 + 127), 0x00);
  EXPECT_EQ(host().readByte(252 * 128), 0xFF);
  EXPECT_EQ(target().flash()[255 * 128 + 5], 0xFF);
  EXPECT_EQ(stats().refusedPageWrites, 3u);
  EXPECT_EQ(stats().count(InstructionKind::writePage), 2u);
}

TEST_F(TargetTest, ReadProtectionAnswersTheFixedValue) {
  openEnabled();
  host().programPage(4, pagePattern(0x40));
  exchange(writeLockBitsWord(0x01));
  for (unsigned address : {4u * 128, 4u * 128 + 77, 0u}) {
    EXPECT_EQ(host().readByte(address), kReadProtectedValue) << address;
  }
  EXPECT_EQ(exchange(kReadSignatureWord, true) & 0xFF, kDefaultSignature);
  EXPECT_EQ(target().flash()[4 * 128 + 77], pagePattern(0x40)[77]);
}

}  // namespace
}  // namespace kesto::vtarget::test
