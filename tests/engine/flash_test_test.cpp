// The flash test against the virtual target: its passes, their reports, stopping,
// failing, and the random patterns it really writes.
#include <climits>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "tests/engine/device_fixture.h"
#include "tests/support/allocation_limit.h"

namespace kesto::test {
namespace {

using vtarget::InstructionKind;

class FlashTest : public DeviceTest {
 protected:
  // Runs on LPT1 and reports into the fixture's recorder, so open() has to come first and stopAt()
  // before this call.
  uint32_t test(int randomPasses, char** name = nullptr) {
    return kestoQM4870PerformFlashTest(randomPasses, base, kFastClockHz, kFastSpiHz,
                                       ProgressRecorder::callback, name);
  }
};

TEST_F(FlashTest, FourFixedPassesLeaveTheDeviceErasedToOnes) {
  open();
  char* name = nullptr;
  ASSERT_EQ(test(0, &name), KESTO_RESULT_SUCCESS);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Vantrel QM4870 (Rev 1)");
  std::free(name);  // the last pass's name is the caller's; earlier ones were freed
  // The fourth pass writes ones, so the device ends up reading as erased.
  for (uint8_t byte : target->flash()) ASSERT_EQ(byte, 0xFF);
  EXPECT_EQ(count(InstructionKind::chipErase), 4u);
  // Each pass writes all 256 pages of 128 bytes and reads back 256 * 128 = 32768 bytes one at a
  // time.
  EXPECT_EQ(count(InstructionKind::writePage), 4u * 256u);
  EXPECT_EQ(count(InstructionKind::readByte), 4u * 32768u);

  std::vector<std::string> names;
  // This report comes once at the start of a pass, so collecting it gives the titles of the passes
  // in order.
  for (const Report& r : progress.reports) {
    if (r.text.find("Checking for device.") != std::string::npos) names.push_back(r.text);
  }
  const std::vector<std::string> expected = {
      "Test 1/4 (All-zeros): Checking for device.", "Test 2/4 (All-ones): Checking for device.",
      "Test 3/4 (All-zeros): Checking for device.", "Test 4/4 (All-ones): Checking for device."};
  EXPECT_EQ(names, expected);
  // The erase report of the last pass: (3 * 100 + 1) / 4.
  EXPECT_EQ(progress.percents("Test 4/4 (All-ones): Erasing Memory."), std::vector<int>{75});
}

TEST_F(FlashTest, ReportsNameThePassAndScaleThePercentage) {
  open();
  // 16 random passes and the 4 fixed ones make 20. The random ones come after the first two, so
  // pass 3 is random here, while without them it is the second All-zeros pass.
  progress.stopAt("Test 3/20 (Random): Verifying (Page 0x40).");
  EXPECT_EQ(test(16), KESTO_RESULT_STOPPED);
  ASSERT_FALSE(progress.reports.empty());
  EXPECT_EQ(progress.reports.front().text, "Test 1/20 (All-zeros): Checking for device.");
  EXPECT_EQ(progress.reports.front().percent, 0);
  EXPECT_EQ(progress.reports.back().text, "Test 3/20 (Random): Verifying (Page 0x40).");
  // (2 * 100 + 70) / 20.
  EXPECT_EQ(progress.reports.back().percent, 13);
  // The erase report stands at 1 within its pass, so pass 2 gives (1 * 100 + 1) / 20 = 5 in whole
  // numbers.
  EXPECT_EQ(progress.percents("Test 2/20 (All-ones): Erasing Memory."), std::vector<int>{5});
}

// Each call stops at its first report, so what is checked is the total in the title. Negative
// counts give 4, and INT_MAX gives INT_MAX itself, as adding the fixed passes to it would not fit
// an int.
TEST_F(FlashTest, PassCountOutsideTheRangeRunsTheFixedPassesOnly) {
  const struct {
    int randomPasses;
    const char* firstReport;
  } cases[] = {
      {-1, "Test 1/4 (All-zeros): Checking for device."},
      {-4, "Test 1/4 (All-zeros): Checking for device."},
      {INT_MIN, "Test 1/4 (All-zeros): Checking for device."},
      {INT_MAX, "Test 1/2147483647 (All-zeros): Checking for device."},
  };
  open();
  for (const auto& c : cases) {
    progress.reports.clear();
    // Has to be set again for each case, since the recorder gives its stop answer only once per
    // stopAt().
    progress.stopAt("Test 1/");
    EXPECT_EQ(test(c.randomPasses), KESTO_RESULT_STOPPED) << c.randomPasses;
    ASSERT_EQ(progress.reports.size(), 1u) << c.randomPasses;
    EXPECT_EQ(progress.reports[0].text, c.firstReport);
  }
}

TEST(FlashTestPreconditions, NullProgressStops) {
  // This style runs the test binary afresh for the dying statement instead of going on in a forked
  // copy, which matters once a process may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(kestoQM4870PerformFlashTest(0, 0x378, kFastClockHz, kFastSpiHz, nullptr, nullptr),
               "Assertion failed: progress, file kesto_dll, line [0-9]+");
}

TEST_F(FlashTest, StopAnswerInPassFiveEndsTheTest) {
  open();
  // With 2 random passes the order is two fixed, two random, two fixed, so pass 5 is All-zeros
  // again.
  progress.stopAt("Test 5/6 (All-zeros): Programming Memory. (Page 0x03)");
  EXPECT_EQ(test(2), KESTO_RESULT_STOPPED);
  EXPECT_EQ(progress.reports.back().text, "Test 5/6 (All-zeros): Programming Memory. (Page 0x03)");
  EXPECT_EQ(count(InstructionKind::chipErase), 5u);
  // Four full passes, then pages 0, 1 and 2 of the fifth: a page is reported before it is written,
  // so the stop at page 3 leaves that page unwritten.
  EXPECT_EQ(count(InstructionKind::writePage), 4u * 256u + 3u);
}

TEST_F(FlashTest, StuckBitFailsTheFirstPassThatProgramsAZeroThere) {
  open("clock=24,stuck=0x1234:0x10");
  EXPECT_EQ(test(16), KESTO_RESULT_VERIFY_FAILED);
  EXPECT_EQ(count(InstructionKind::chipErase), 1u);
  // Address 0x1234 lies in page 0x1234 / 128 = 0x24. The first pass programs zeros, so verifying
  // ends there and no second erase follows.
  EXPECT_EQ(progress.reports.back().text, "Test 1/20 (All-zeros): Verifying (Page 0x24).");
}

// Copies of the device's flash taken at the start of given passes.
std::vector<std::vector<uint8_t>> snapshots;
// The callback gets no context argument, so the device to copy from is kept here and must be set
// before the flash test starts.
vtarget::Target* watched = nullptr;

// Entry 0 is the flash before the first pass, and entry n is what pass n left behind. The answer
// is 1 throughout, so the run goes on to its end.
int snapshotAtPassStart(const char* text, int) {
  if (std::string(text).find("Checking for device.") != std::string::npos) {
    snapshots.emplace_back(watched->flash().begin(), watched->flash().end());
  }
  return 1;
}

TEST_F(FlashTest, RandomPassesWriteTheGeneratorsBytes) {
  open();
  watched = target;
  // Taken on both sides of the call, so the second in which the generator was seeded lies between
  // before and after, both included.
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(
      kestoQM4870PerformFlashTest(2, base, kFastClockHz, kFastSpiHz, snapshotAtPassStart, nullptr),
      KESTO_RESULT_SUCCESS);
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(snapshots.size(), 6u);
  // At the start of passes 4 and 5 the device holds what passes 3 and 4 wrote.
  const std::vector<uint8_t>& first = snapshots[3];
  const std::vector<uint8_t>& second = snapshots[4];
  // Equal passes would mean the generator was started again with the same seed for the second one.
  EXPECT_NE(first, second);
  // The generator is seeded with the time after the second pass; one of the seconds
  // the test ran in gives exactly both passes' bytes, one draw per byte.
  bool found = false;
  for (std::time_t t = before; t <= after && !found; ++t) {
    // Seeded once per candidate second and not again between the two loops: the second pass must
    // match draws 32769 to 65536 of the same sequence. A mismatch ends both loops early.
    std::srand(static_cast<unsigned>(t));
    bool same = true;
    for (int i = 0; i < 32768 && same; ++i) same = first[i] == (std::rand() & 0xFF);
    for (int i = 0; i < 32768 && same; ++i) same = second[i] == (std::rand() & 0xFF);
    found = same;
  }
  EXPECT_TRUE(found);
}

TEST_F(FlashTest, PointerInTheSlotBeforeTheTestIsNotFreed) {
  open("clock=24,absent");
  // Not heap memory, so freeing it would be an error. With the device absent the first pass fails,
  // and the slot must still hold the caller's pointer.
  static char callersName[] = "kept";
  char* name = callersName;
  EXPECT_EQ(test(0, &name), KESTO_RESULT_NO_DEVICE);
  EXPECT_EQ(name, callersName);
}

TEST_F(FlashTest, FailsWhenItsImageCannotBeHad) {
  open();
  // Set after open(), so that the library's start is not hit by the limit. The test must then fail
  // before it erases anything.
  AllocationLimit none(0);
  EXPECT_EQ(test(0), KESTO_RESULT_NO_MEMORY);
  EXPECT_EQ(count(InstructionKind::chipErase), 0u);
}

}  // namespace
}  // namespace kesto::test
