// The device as a host in step sees it: enable, every instruction's answer, the flash.
#include <gtest/gtest.h>

#include "tests/vtarget/target_fixture.h"

namespace kesto::vtarget::test {
namespace {

// Plays a well-behaved SPI programmer against the simulated device and compares the 32 bits it
// shifts back, its flash and lock bits, and the counters it keeps. A test opens the device through
// the fixture, resets it with enterProgramming and sends instruction words with exchange or with
// helpers such as programPage. The enable word has to come first after a reset or a chip erase,
// since other instructions are refused and counted as violations until then.
TEST_F(TargetTest, EnableAnswersTheEchoInByteTwoAndFillerElsewhere) {
  open();
  // With 0 attempts enterProgramming resets the device but sends no enable, so the exchange below
  // is the first one and enableAttempts ends at 1.
  host().enterProgramming(0);
  EXPECT_EQ(exchange(kEnableWord), 0xFFFF53FFu);
  EXPECT_EQ(stats().resets, 1u);
  EXPECT_EQ(stats().enableAttempts, 1u);
  EXPECT_EQ(stats().count(InstructionKind::programmingEnable), 1u);
  EXPECT_EQ(stats().valuesOutsideTable, 0u);
}

// The device echoes byte 1 after any byte 0 of 0xAC, and data only where it has some.
struct AnswerCase {
  const char* name;
  uint32_t word;
  uint32_t answer;
};

TEST_F(TargetTest, EachInstructionAnswersWhatItCarries) {
  openEnabled("signature=0x06");
  // The cases share one session and their order matters: the lock bits read 0xFF until 0x0B is
  // written and 0xF4 afterwards, because a set flag is stored as a 0 bit (0xFF ^ 0x0B = 0xF4).
  const AnswerCase cases[] = {
      {"read signature", kReadSignatureWord, 0xFFFFFF06},
      {"read lock bits", kReadLockBitsWord, 0xFFFFFFFF},
      {"read byte", readByteWord(0x1234), 0xFFFFFFFF},
      {"set write cycle", setWriteCycleWord(19), 0xFFFF5DFF},
      {"load page byte", loadPageByteWord(5, 0xA5), 0xFFFFFFFF},
      {"write lock bits", writeLockBitsWord(0x0B), 0xFFFFE0FF},
      {"read lock bits after writing", kReadLockBitsWord, 0xFFFFFFF4},
      {"enable again", kEnableWord, 0xFFFF53FF},
  };
  for (const AnswerCase& c : cases) {
    EXPECT_EQ(exchange(c.word, true), c.answer) << c.name;
  }
  EXPECT_EQ(stats().writeCycle, 19u);
  EXPECT_EQ(lockFlags(target().lockBits()), 0x0B);
  EXPECT_EQ(stats().count(InstructionKind::readLockBits), 2u);
  EXPECT_EQ(stats().count(InstructionKind::programmingEnable), 2u);
  EXPECT_EQ(stats().unknownWords, 0u);
  EXPECT_EQ(stats().count(ViolationKind::readAccess), 0u);
}

TEST_F(TargetTest, PageWrittenReadsBackAndOtherPagesStayErased) {
  openEnabled();
  // The pattern steps by 7 modulo 256, so its 128 bytes all differ and a byte at a wrong offset
  // shows up.
  const std::vector<uint8_t> bytes = pagePattern(0x11);
  host().programPage(0x24, bytes);
  for (unsigned offset = 0; offset < 128; ++offset) {
    ASSERT_EQ(host().readByte(0x24 * 128 + offset), bytes[offset]) << offset;
  }
  EXPECT_EQ(host().readByte(0x23 * 128 + 127), 0xFF);
  EXPECT_EQ(host().readByte(0x25 * 128), 0xFF);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), target().flash().begin() + 0x24 * 128));
  EXPECT_EQ(stats().count(InstructionKind::loadPageByte), 128u);
  EXPECT_EQ(stats().count(InstructionKind::writePage), 1u);
  EXPECT_EQ(stats().count(InstructionKind::readByte), 130u);
  EXPECT_EQ(stats().count(ViolationKind::busy), 0u);
}

TEST_F(TargetTest, WritingWithoutEraseAndsIntoTheOldContents) {
  openEnabled();
  host().programPage(1, std::vector<uint8_t>(128, 0xF0));
  host().programPage(1, std::vector<uint8_t>(128, 0x3C));
  // Programming can clear bits but not set them: 0xF0 & 0x3C = 0x30. Bytes 128 and 255 are the
  // first and last of page 1.
  EXPECT_EQ(host().readByte(128), 0x30);
  EXPECT_EQ(target().flash()[255], 0x30);
}

TEST_F(TargetTest, ChipEraseClearsFlashAndLocksAndLeavesProgrammingMode) {
  openEnabled();
  host().programPage(0, std::vector<uint8_t>(128, 0x00));
  exchange(writeLockBitsWord(0x11));
  host().chipErase();
  EXPECT_EQ(host().readByte(0), 0xFF);  // ignored: not enabled, so the filler
  // Erased flash and filler both read 0xFF, so this count is what proves that the read was
  // refused.
  EXPECT_EQ(stats().count(ViolationKind::notEnabled), 1u);
  ASSERT_EQ(host().enterProgramming(), 1);
  EXPECT_EQ(exchange(kReadLockBitsWord, true) & 0xFF, 0xFFu);
  EXPECT_EQ(target().lockBits(), kLockBitsErased);
  EXPECT_TRUE(std::all_of(target().flash().begin(), target().flash().end(),
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(stats().count(InstructionKind::chipErase), 1u);
}

TEST_F(TargetTest, OnlyEnableIsObeyedOutsideProgrammingMode) {
  open();
  host().enterProgramming(0);
  EXPECT_EQ(exchange(kReadSignatureWord, true), 0xFFFFFFFFu);
  exchange(loadPageByteWord(0, 0x00));
  exchange(writePageWord(0));
  EXPECT_EQ(target().flash()[0], 0xFF);
  EXPECT_EQ(stats().count(ViolationKind::notEnabled), 3u);
  EXPECT_EQ(stats().count(InstructionKind::writePage), 0u);
}

TEST_F(TargetTest, UnknownWordsAreCountedAndChangeNothing) {
  openEnabled();
  // The second word starts with the enable's bytes 0xAC 0x53, yet its tail keeps it from being
  // taken as an enable.
  for (uint32_t word : {0x12345678u, 0xAC530001u, 0x30000501u, 0x20000001u}) exchange(word, true);
  EXPECT_EQ(stats().unknownWords, 4u);
  EXPECT_EQ(host().readByte(0), 0xFF);
}

TEST_F(TargetTest, ResetClearsThePageBuffer) {
  openEnabled();
  for (unsigned offset = 0; offset < 128; ++offset) exchange(loadPageByteWord(offset, 0x00));
  // The second reset empties the buffer of its 0x00 bytes, so the page write below does run but
  // programs 0xFF, which leaves the erased flash at address 256 (page 2) unchanged.
  ASSERT_EQ(host().enterProgramming(), 1);
  exchange(writePageWord(2));
  EXPECT_EQ(target().flash()[256], 0xFF);
  EXPECT_EQ(stats().count(InstructionKind::writePage), 1u);
}

TEST_F(TargetTest, ReleaseLeavesTheDeviceResetAndTheTraceShowsIt) {
  openEnabled();
  target().clearStatistics();
  host().release();
  const std::vector<PortAccess> trace = target().trace();
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[0].value, 0xC9);
  EXPECT_EQ(trace[1].value, 0x89);
  EXPECT_EQ(trace[2].value, 0xC8);
  EXPECT_EQ(trace[3].reg, PortRegister::control);
  EXPECT_EQ(trace[3].value, 0x00);
  // The device takes a pulse as a reset from 200 us on, so the host must wait at least that long
  // between these two writes.
  EXPECT_GE(trace[2].timeNs - trace[1].timeNs, 200'000u);
  EXPECT_EQ(stats().resets, 1u);
  EXPECT_EQ(exchange(kReadSignatureWord, true), 0xFFFFFFFFu);
}

TEST_F(TargetTest, ValuesOutsideThePortTableAreCounted) {
  open();
  host().write(0xC8);
  host().write(0x00);
  host().write(0xFF);
  host().write(0x49);
  host().writeControl(0x7F);
  EXPECT_EQ(stats().valuesOutsideTable, 2u);
}

TEST_F(TargetTest, GapAfterWritePageIsMeasuredToTheNextInstruction) {
  openEnabled("", {.halfBitNs = 1'700, .readDelayNs = 10'000, .accessNs = 0});
  host().programPage(3, pagePattern(1));
  host().readByte(3 * 128);
  // The word's last high half and closing half bit, the page wait, the next word's first
  // low half.
  EXPECT_EQ(stats().shortestGapAfterWritePageNs, 2 * 1'700u + 5'500'000u + 1'700u);
}

// The mean SPI clock counts the periods inside a word but the one that holds the
// host's wait for read data: a word read with that wait adds the same periods as
// one read without it.
TEST_F(TargetTest, TheMeanClockLeavesOutThePeriodOfTheReadWait) {
  openEnabled("", {.halfBitNs = 1'700, .readDelayNs = 10'000, .accessNs = 0});
  // Takes the difference of two snapshots, since the figures also contain the words sent by
  // openEnabled.
  const auto added = [&](bool readDelay) {
    const ClockFigures before = target().clockFigures();
    exchange(readByteWord(5), readDelay);
    const ClockFigures after = target().clockFigures();
    return ClockFigures{after.periodSumNs - before.periodSumNs, after.periods - before.periods};
  };
  const ClockFigures plain = added(false);
  const ClockFigures withWait = added(true);
  // 32 clock pulses enclose 31 periods; without the one set aside for the read wait 30 remain, or
  // 102,000 ns at 3,400 ns each.
  EXPECT_EQ(plain.periods, 30u);
  EXPECT_EQ(plain.periodSumNs, 30u * 2 * 1'700);
  EXPECT_EQ(withWait.periods, plain.periods);
  EXPECT_EQ(withWait.periodSumNs, plain.periodSumNs);
}

TEST_F(TargetTest, TraceIsBoundedAndClearedWithTheStatistics) {
  open();
  for (size_t i = 0; i < PortTrace::kCapacity + 10; ++i) host().write(0xC8);
  host().readStatus();
  std::vector<PortAccess> trace = target().trace();
  ASSERT_EQ(trace.size(), PortTrace::kCapacity);
  EXPECT_EQ(trace.back().reg, PortRegister::status);
  // An access is stamped when it begins, while now() has already moved on by its duration.
  EXPECT_EQ(trace.back().timeNs, host().now() - host().timing().accessNs);
  EXPECT_LT(trace.front().timeNs, trace.back().timeNs);
  target().clearStatistics();
  EXPECT_TRUE(target().trace().empty());
}

TEST_F(TargetTest, ActiveTargetIsTheOpenDevice) {
  EXPECT_EQ(activeTarget(), nullptr);
  open();
  EXPECT_EQ(activeTarget(), static_cast<Target*>(device_.get()));
  // The registration ends with the device. The fixture's target_ and host_ still refer to the
  // destroyed object, so stats() and host() must not be used from here on.
  device_.reset();
  EXPECT_EQ(activeTarget(), nullptr);
}

}  // namespace
}  // namespace kesto::vtarget::test
