// The programming transaction against the virtual target: every action, the
// reports, the stop answer and the device's faults.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "kesto/engine/instructions.h"
#include "tests/engine/device_fixture.h"
#include "tests/support/allocation_limit.h"

namespace kesto::test {
namespace {

using vtarget::InstructionKind;

class Transaction : public DeviceTest {};

TEST_F(Transaction, ProgramsOnlyTheUsedPageWithAllItsBytesAndVerifiesTheData) {
  open();
  Image image;
  std::vector<uint8_t> data(12);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x30 + i);
  image.write(0x0805, data);
  image->data[0x0800] = 0x5A;  // in the page but in no span: sent as the image holds it
  ASSERT_EQ(run(image.get(), 3), KESTO_RESULT_SUCCESS);

  EXPECT_EQ(count(InstructionKind::chipErase), 1u);
  EXPECT_EQ(count(InstructionKind::writePage), 1u);
  EXPECT_EQ(count(InstructionKind::loadPageByte), 128u);
  EXPECT_EQ(count(InstructionKind::readByte), 12u);
  // Before the erase, before verifying, and the closing check that it still answers.
  EXPECT_EQ(count(InstructionKind::programmingEnable), 4u);
  for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(target->flash()[0x0805 + i], data[i]);
  EXPECT_EQ(target->flash()[0x0800], 0x5A);
  EXPECT_EQ(target->flash()[0x0880], 0xFF);
  EXPECT_EQ(progress.percents("Programming Memory. (Page 0x10)"), std::vector<int>{10});
  EXPECT_EQ(progress.percents("Verifying (Page 0x10)."), std::vector<int>{60});
  EXPECT_EQ(stats().writeCycle, 31u);
}

TEST_F(Transaction, ReportsTheStepsInOrder) {
  open();
  Image image;
  image.write(0x0000, {1, 2});
  char* name = nullptr;
  ASSERT_EQ(run(image.get(), 3, 0x01, &name), KESTO_RESULT_SUCCESS);
  std::free(name);
  std::vector<std::string> texts;
  for (const Report& r : progress.reports) texts.push_back(r.text);
  const std::vector<std::string> expected = {
      "Checking for device.",   "Reading signature byte.",   "Setting write cycle time.",
      "Erasing Memory.",        "Setting write cycle time.", "Programming Memory. (Page 0x00)",
      "Verifying (Page 0x00).", "Writing lock bits",
  };
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(progress.percents("Erasing Memory."), std::vector<int>{1});
  EXPECT_EQ(progress.percents("Writing lock bits"), std::vector<int>{100});
}

TEST_F(Transaction, PercentagesOfProgrammingAndVerifying) {
  const struct {
    int action;
    std::vector<int> programming;
    std::vector<int> verifying;
  } cases[] = {
      {1, {10, 19, 28, 37, 46, 55, 64, 73, 82, 91}, {}},
      {3, {10, 15, 20, 25, 30, 35, 40, 45, 50, 55}, {60, 64, 68, 72, 76, 80, 84, 88, 92, 96}},
      {2, {}, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
  };
  open();
  for (const auto& c : cases) {
    Image image;
    for (int page = 0; page < 10; ++page) image.write(static_cast<uint16_t>(page * 0x300), {0xA5});
    progress.reports.clear();
    ASSERT_EQ(run(image.get(), c.action), KESTO_RESULT_SUCCESS) << c.action;
    EXPECT_EQ(progress.percents("Programming Memory."), c.programming) << c.action;
    EXPECT_EQ(progress.percents("Verifying"), c.verifying) << c.action;
  }
}

TEST_F(Transaction, ReadsTheWholeDeviceIntoAClearedImage) {
  open();
  Image written;
  std::vector<uint8_t> pattern(256);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7);
  written.write(0x7F00, pattern);
  ASSERT_EQ(run(written.get(), 1), KESTO_RESULT_SUCCESS);

  Image image;
  image.write(0x9000, {1, 2, 3});  // cleared by the read
  progress.reports.clear();
  ASSERT_EQ(run(image.get(), 4), KESTO_RESULT_SUCCESS);
  ASSERT_NE(image->spans.next, nullptr);
  EXPECT_EQ(image->spans.next->first, 0x0000u);
  EXPECT_EQ(image->spans.next->last, 0x7FFFu);
  EXPECT_EQ(image->spans.next->next, nullptr);
  EXPECT_EQ(image->usedPages, 256);
  for (int page = 0; page < 256; ++page) ASSERT_EQ(image->pageMap[page], 1) << page;
  EXPECT_EQ(std::memcmp(image->data, target->flash().data(), 0x8000), 0);
  EXPECT_EQ(image->data[0x9000], 0xFF);
  // Each byte twice: two reads in a row must agree.
  EXPECT_EQ(count(InstructionKind::readByte), 2u * 32768u);

  const std::vector<int> percents = progress.percents("Reading (Page ");
  ASSERT_EQ(percents.size(), 256u);
  EXPECT_EQ((std::vector<int>(percents.begin(), percents.begin() + 4)),
            (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(percents.back(), 99);
  EXPECT_EQ(progress.reports[1].text, "Reading (Page 0x00).");
  EXPECT_EQ(progress.reports.back().text, "Reading (Page 0xFF).");
}

TEST_F(Transaction, SignatureGivesTheDeviceNameAndNothingElseIsSent) {
  const struct {
    const char* option;
    uint32_t signature;
    const char* name;
  } cases[] = {
      {"clock=24,signature=0x01", 0x01, "Vantrel QM4870 (Rev 1)"},
      {"clock=24,signature=0x06", 0x06, "Orsel KT (Rev 2)"},
      {"clock=24,signature=0x0D", 0x0D, "Unknown device (Rev 1)"},
      {"clock=24,signature=0xFF", 0xFF, "Unknown device (Rev 3)"},
  };
  for (const auto& c : cases) {
    open(c.option);
    char* name = nullptr;
    EXPECT_EQ(run(nullptr, 16, 0x1F, &name), c.signature) << c.option;
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, c.name);
    std::free(name);
    EXPECT_EQ(count(InstructionKind::readSignature), 2u);      // two reads that agree
    EXPECT_EQ(count(InstructionKind::programmingEnable), 2u);  // and the closing check
    EXPECT_EQ(count(InstructionKind::writeLockBits), 0u);
    EXPECT_EQ(count(InstructionKind::setWriteCycle), 0u);
    close();
  }
}

TEST_F(Transaction, NameIsStoredBeforeTheEraseAndProgrammingGoesOn) {
  open();
  Image image;
  image.write(0x0100, {0x11, 0x22});
  char* name = nullptr;
  ASSERT_EQ(run(image.get(), 3, 0, &name), KESTO_RESULT_SUCCESS);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Vantrel QM4870 (Rev 1)");
  std::free(name);
  EXPECT_LT(progress.indexOf("Reading signature byte."), progress.indexOf("Erasing Memory."));
  EXPECT_EQ(target->flash()[0x0101], 0x22);
}

TEST_F(Transaction, LockBitsAreWrittenInvertedAndReadBack) {
  const struct {
    int action;
    int lockFlags;
  } cases[] = {
      {1, 0x0B},  // read protection and the upper 8192 bytes
      {2, 0x10},  // boot block, after a verify
      {4, 0x0E},  // all memory, after a read
  };
  for (const auto& c : cases) {
    open();
    Image image;
    image.write(0x0000, {0xFF});
    ASSERT_EQ(run(image.get(), c.action, c.lockFlags), KESTO_RESULT_SUCCESS) << c.action;
    EXPECT_EQ(count(InstructionKind::writeLockBits), 1u);
    EXPECT_EQ(target->lockBits(), static_cast<uint8_t>(~c.lockFlags & 0x1F)) << c.action;
    // The write-cycle value before the lock write comes from the clock.
    EXPECT_EQ(stats().writeCycle, 31u);
    EXPECT_EQ(run(nullptr, 8), static_cast<uint32_t>(c.lockFlags)) << c.action;
    EXPECT_EQ(count(InstructionKind::writeLockBits), 1u);  // action 8 with flags 0 writes none
    EXPECT_EQ(progress.reports.back().text, "Reading lock bits.");
    EXPECT_EQ(progress.reports.back().percent, 100);
    close();
    std::remove(root.file("target.state").c_str());
  }
}

TEST_F(Transaction, ReadLockOfAnErasedDeviceIsZero) {
  open();
  EXPECT_EQ(run(nullptr, 8), 0u);
  EXPECT_EQ(count(InstructionKind::writeLockBits), 0u);
  EXPECT_EQ(count(InstructionKind::readLockBits), 2u);
}

// What a device that went silent seemed to take or give is not reported as done.
TEST_F(Transaction, ADeviceThatStopsAnsweringMidRunFailsTheTransaction) {
  const struct {
    int action;
    const char* stop;  // instructions the device still runs
  } cases[] = {
      {KESTO_ACTION_SIGNATURE, "stop=1"}, {KESTO_ACTION_READ_LOCK, "stop=1"},
      {KESTO_ACTION_READ, "stop=300"},    {KESTO_ACTION_PROGRAM, "stop=100"},
      {KESTO_ACTION_VERIFY, "stop=2"},    {KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, "stop=132"},
  };
  for (const auto& c : cases) {
    open(std::string(kFastClockOption) + "," + c.stop);
    Image image;
    // Bytes a silent device seems to hold: its MISO reads 1.
    image.write(0x0100, std::vector<uint8_t>(3, 0xFF));
    EXPECT_EQ(run(image.get(), c.action), KESTO_RESULT_NO_DEVICE) << c.action << " " << c.stop;
    close();
  }
}

// A whole read over a line that flips one bit in a thousand: the device's bytes or a
// failure, never other bytes reported as read.
TEST_F(Transaction, AReadOverANoisyLineGivesTheDevicesBytesOrFails) {
  int succeeded = 0;
  // 100291: two reads agree on a wrong byte before the line first shows its noise.
  for (const int seed : {1, 2, 3, 4, 5, 6, 100291}) {
    open("clock=24,noise=0.001,seed=" + std::to_string(seed));
    Image image;
    const uint32_t result = run(image.get(), KESTO_ACTION_READ);
    if (result == KESTO_RESULT_SUCCESS) {
      ++succeeded;
      EXPECT_EQ(std::memcmp(image->data, target->flash().data(), 0x8000), 0) << seed;
    } else {
      EXPECT_EQ(result, KESTO_RESULT_NO_DEVICE) << seed;
    }
    target->clearStatistics();  // an upset echo may put the host out of step
    close();
  }
  EXPECT_GT(succeeded, 0);
}

// A bit upset on the line must not be handed out as the device's data.
TEST_F(Transaction, DataReadOverANoisyLineIsTheDevicesOrNothing) {
  int answered = 0;
  for (int seed = 1; seed <= 40; ++seed) {
    open("clock=24,signature=0x5A,noise=0.02,seed=" + std::to_string(seed));
    const uint32_t signature = run(nullptr, KESTO_ACTION_SIGNATURE);
    if (signature < 256) {
      EXPECT_EQ(signature, 0x5Au) << seed;
      ++answered;
    } else {
      EXPECT_EQ(signature, KESTO_RESULT_NO_DEVICE) << seed;
    }
    // A flipped echo sends the host out of step, and its reads then come early for the
    // device: the line's doing, not a rule the host broke.
    target->clearStatistics();
    close();
  }
  EXPECT_GT(answered, 0);
}

TEST_F(Transaction, StopAnswerEndsAtOnceWithoutTheNamedStep) {
  const struct {
    const char* stopAt;
    int action;
    int lockFlags;
    bool name;
    InstructionKind notSent;
  } cases[] = {
      {"Checking for device.", 3, 0, false, InstructionKind::programmingEnable},
      {"Reading signature byte.", 16, 0, false, InstructionKind::readSignature},
      {"Setting write cycle time.", 1, 0, false, InstructionKind::setWriteCycle},
      {"Erasing Memory.", 3, 0, false, InstructionKind::chipErase},
      {"Programming Memory.", 3, 0, false, InstructionKind::loadPageByte},
      {"Verifying", 2, 0, false, InstructionKind::readByte},
      {"Reading (Page", 4, 0, false, InstructionKind::readByte},
      {"Writing lock bits", 2, 0x01, false, InstructionKind::writeLockBits},
      {"Reading lock bits.", 8, 0, false, InstructionKind::readLockBits},
      {"Reading signature byte.", 3, 0, true, InstructionKind::readSignature},
  };
  for (const auto& c : cases) {
    open();
    target->clearStatistics();
    Image image;
    image.write(0x0200, {0xFF});  // as an erased device holds it, so verify passes
    ProgressRecorder& recorder = progress;
    recorder.reports.clear();
    recorder.stopAt(c.stopAt);
    char* name = nullptr;
    EXPECT_EQ(run(image.get(), c.action, c.lockFlags, c.name ? &name : nullptr),
              KESTO_RESULT_STOPPED)
        << c.stopAt;
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(count(c.notSent), 0u) << c.stopAt;
    EXPECT_EQ(recorder.reports.back().text.rfind(c.stopAt, 0), 0u) << c.stopAt;
    // Released: the reset pulse, the idle value, the control register cleared.
    const std::vector<vtarget::PortAccess> trace = target->trace();
    ASSERT_GE(trace.size(), 4u);
    const size_t n = trace.size();
    EXPECT_EQ(trace[n - 4].value, 0xC9);
    EXPECT_EQ(trace[n - 3].value, 0x89);
    EXPECT_EQ(trace[n - 2].value, 0xC8);
    EXPECT_EQ(trace[n - 1].reg, vtarget::PortRegister::control);
    EXPECT_EQ(trace[n - 1].value, 0x00);
    close();
    progress.stopAt("");
  }
}

TEST_F(Transaction, AbsentDeviceFailsAfterSixtyFourAttempts) {
  open("clock=24,absent");
  Image image;
  image.write(0x0000, {0x12});
  EXPECT_EQ(run(image.get(), 3), KESTO_RESULT_NO_DEVICE);
  // Each attempt: 32 rising SCK edges and one extra pulse.
  size_t rises = 0;
  const std::vector<vtarget::PortAccess> trace = target->trace();
  uint8_t last = 0;
  for (const vtarget::PortAccess& a : trace) {
    if (a.reg != vtarget::PortRegister::data) continue;
    if ((a.value & 0x10) != 0 && (last & 0x10) == 0) ++rises;
    last = a.value;
  }
  EXPECT_EQ(rises, 64u * 33u);
  EXPECT_EQ(progress.reports.size(), 1u);
}

// Every write since the port opened would be lost with the state file unsaved; the
// device stops answering and the transaction fails instead of reporting success.
TEST_F(Transaction, ADeviceThatCannotSaveItsStateFailsTheTransaction) {
  for (const int action : {KESTO_ACTION_PROGRAM, KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY}) {
    open();
    const std::string state = root.file("target.state");
    std::filesystem::remove(state);
    std::filesystem::create_directory(state);  // every save fails from now on
    Image image;
    image.write(0x0000, {0x12});
    image.write(0x0100, {0x34});
    ::testing::internal::CaptureStderr();
    EXPECT_NE(run(image.get(), action), KESTO_RESULT_SUCCESS) << action;
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("the device answers no more"),
              std::string::npos);
    std::filesystem::remove(state);
    close();
  }
}

TEST_F(Transaction, SimulationModeSucceedsWithoutADevice) {
  open("clock=24,absent");
  kestoSetSimulationMode(1);
  Image image;
  image.write(0x0000, {0x12, 0x34});
  EXPECT_EQ(run(image.get(), 3), KESTO_RESULT_SUCCESS);
  EXPECT_EQ(progress.percents("Verifying (Page 0x00)."), std::vector<int>{60});
}

TEST_F(Transaction, OutOfStepDeviceIsBroughtInStepByExtraPulses) {
  for (const char* option : {"clock=24,desync=1", "clock=24,desync=17", "clock=24,desync=31"}) {
    open(option);
    Image image;
    image.write(0x0040, {0x5A, 0xA5});
    // Without the extra pulse every attempt would meet the device at the same bit.
    EXPECT_EQ(run(image.get(), 3), KESTO_RESULT_SUCCESS) << option;
    EXPECT_EQ(target->flash()[0x0041], 0xA5) << option;
    close();
  }
}

TEST_F(Transaction, StuckBitFailsVerifyAtTheFirstDifferenceWithoutLockWrite) {
  open("clock=24,stuck=0x0105:0x01");
  Image image;
  image.write(0x0100, {0x10, 0x11, 0x12, 0x13, 0x14, 0xFE, 0x16, 0x17});
  EXPECT_EQ(run(image.get(), 3, 0x01), KESTO_RESULT_VERIFY_FAILED);
  EXPECT_EQ(count(InstructionKind::readByte), 6u);
  EXPECT_EQ(count(InstructionKind::writeLockBits), 0u);
  EXPECT_EQ(target->flash()[0x0105], 0xFF);
}

TEST_F(Transaction, SimulationModeReportsNoDifference) {
  open("clock=24,stuck=0x0105:0x01");
  kestoSetSimulationMode(1);
  Image image;
  image.write(0x0100, {0x10, 0x11, 0x12, 0x13, 0x14, 0xFE, 0x16, 0x17});
  EXPECT_EQ(run(image.get(), 3), KESTO_RESULT_SUCCESS);
  EXPECT_EQ(count(InstructionKind::readByte), 8u);
}

TEST_F(Transaction, SpanInAnUnusedPageDoesNotHideALaterDifference) {
  open("clock=24,stuck=0x0801:0x80");
  Image image;
  image.write(0x0800, {0x00, 0x00});  // programmed in page 0x10; bit 7 of 0x0801 stays 1
  ASSERT_EQ(run(image.get(), 1), KESTO_RESULT_SUCCESS);
  // A span added on its own, in page 0x02 whose flag is not set, before the data.
  Mem8051AddSpan(image.get(), 0x0100, 4);
  EXPECT_EQ(run(image.get(), 2), KESTO_RESULT_VERIFY_FAILED);
  EXPECT_EQ(count(InstructionKind::readByte), 2u);
}

TEST_F(Transaction, DataAbove0x7FFFChangesNothingSent) {
  open();
  auto writes = [this](bool high) {
    Image image;
    image.write(0x0300, {1, 2, 3});
    if (high) image.write(0x8000, std::vector<uint8_t>(300, 0x00));
    target->clearStatistics();
    EXPECT_EQ(run(image.get(), 3), KESTO_RESULT_SUCCESS);
    // From the transaction's hold of the device on: the calibration before it takes as
    // many idle samples as the machine's timing lets it.
    std::vector<uint8_t> values;
    bool held = false;
    for (const vtarget::PortAccess& a : target->trace()) {
      held = held || a.reg == vtarget::PortRegister::control;
      if (held && a.reg != vtarget::PortRegister::status) values.push_back(a.value);
    }
    return values;
  };
  const std::vector<uint8_t> plain = writes(false);
  EXPECT_EQ(writes(true), plain);
  EXPECT_FALSE(plain.empty());
}

TEST_F(Transaction, ReadFailsWhenTheImageCannotHoldWhatWasRead) {
  // The page map, then the first span's node: each missing one fails the read, so no
  // HEX file is written from an image that lacks pages.
  for (const int allowed : {0, 1, 2}) {
    open();
    Image image;
    {
      AllocationLimit limit(allowed);
      EXPECT_EQ(run(image.get(), 4), KESTO_RESULT_NO_MEMORY) << allowed;
    }
    close();
  }
}

}  // namespace
}  // namespace kesto::test
