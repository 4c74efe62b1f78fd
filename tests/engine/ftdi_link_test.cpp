// The FTDI cable's link on the virtual adapters: the words and their answers, the read
// delay and the waits as the device sees them, at 300 kHz and at 3 MHz, which adapter
// is taken, and what a user is told when it cannot be.
#include "kesto/engine/ftdi_link.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kesto/device/device.h"
#include "kesto/engine/instructions.h"
#include "kesto/engine/session.h"
#include "kesto/engine/step_texts.h"
#include "kesto/engine/transaction.h"
#include "portkit/virtual_ftdi.h"
#include "tests/engine/device_fixture.h"
#include "tests/support/temp_root.h"
#include "tests/support/virtual_boards.h"
#include "vtarget/target.h"

namespace kesto::engine {
namespace {

constexpr uint64_t kPageWaitNs = uint64_t{device::kQM4870.pageWaitUs} * 1000;

class FtdiLinkTest : public testing::Test {
 protected:
  void TearDown() override {
    link.reset();
    unsetenv("KESTO_VIRTUAL_TARGET");
    unsetenv("KESTO_VIRTUAL_OPTIONS");
  }
  // Virtual adapters for count state files, with options.
  void boards(int count, const std::string& options = "") {
    setVirtualBoards(root, count, options);
  }
  void openLink(const FtdiCable& cable = {}) {
    std::string error;
    link = FtdiLink::open(cable, error);
    ASSERT_NE(link, nullptr) << error;
  }
  const vtarget::Statistics& stats(int board = 1) {
    vtarget::Target* target =
        vtarget::activeTarget(root.file("board" + std::to_string(board) + ".state"));
    EXPECT_NE(target, nullptr);
    return target->statistics();
  }
  // Reset, then enable attempts with an extra pulse after each failed one, as a session
  // makes them; the attempt that answered, or -1.
  int enter() {
    link->resetIntoProgramming();
    for (int attempt = 0; attempt < 64; ++attempt) {
      if (answerEcho(link->exchange(kProgrammingEnable, false)) == kEnableEcho) return attempt;
      link->extraPulse();
    }
    return -1;
  }
  void programPage(int page, uint8_t seed) {
    for (int offset = 0; offset < kPageSize; ++offset) {
      link->queue(loadPageByte(offset, static_cast<uint8_t>(seed + offset)), false, nullptr);
    }
    link->queue(writePage(page), false, nullptr);
    link->waitUs(device::kQM4870.pageWaitUs);
  }
  std::vector<uint8_t> readPage(int page) {
    std::vector<uint32_t> answers(kPageSize);
    for (int offset = 0; offset < kPageSize; ++offset) {
      link->queue(readByte(static_cast<uint16_t>(page * kPageSize + offset)), true,
                  &answers[static_cast<size_t>(offset)]);
    }
    link->flush();
    std::vector<uint8_t> bytes;
    for (uint32_t a : answers) bytes.push_back(static_cast<uint8_t>(a));
    return bytes;
  }

  kesto::test::TempRoot root;
  std::unique_ptr<FtdiLink> link;
};

// The whole conversation at the bound and at 3 MHz from a 24 MHz device: what was
// written reads back, and the device saw no phase too short, no early read and no
// instruction while busy.
struct SpeedCase {
  const char* name;
  const char* options;
  float clockHz;
  uint32_t maxSpiHz;
  uint32_t spiHz;
};

TEST_F(FtdiLinkTest, PagesWrittenReadBackWithinTheDevicesTiming) {
  const SpeedCase cases[] = {
      {"300 kHz", "", 14745600.0f, 300000, 300000},
      {"3 MHz", "clock=24", 24000000.0f, 3000000, 3000000},
  };
  for (const SpeedCase& c : cases) {
    boards(1, c.options);
    openLink();
    link->calibrate(c.clockHz, c.maxSpiHz);
    EXPECT_EQ(link->effectiveSpiHz(), c.spiHz) << c.name;
    link->hold();
    ASSERT_EQ(enter(), 0) << c.name;
    link->exchange(kChipErase, false);
    link->sleepMs(500);
    ASSERT_EQ(enter(), 0) << c.name;
    programPage(3, 0x40);
    programPage(4, 0x90);
    const std::vector<uint8_t> page3 = readPage(3);
    const std::vector<uint8_t> page4 = readPage(4);
    for (int i = 0; i < kPageSize; ++i) {
      ASSERT_EQ(page3[static_cast<size_t>(i)], static_cast<uint8_t>(0x40 + i)) << c.name << i;
      ASSERT_EQ(page4[static_cast<size_t>(i)], static_cast<uint8_t>(0x90 + i)) << c.name << i;
    }
    EXPECT_EQ(link->exchange(kReadSignature, true) & 0xFF, 0x01u) << c.name;
    const vtarget::Statistics& s = stats();
    for (size_t v = 0; v < vtarget::kViolationKinds; ++v) {
      EXPECT_EQ(s.violations[v], 0u) << c.name << ": " << vtarget::kViolationNames[v];
    }
    EXPECT_EQ(s.valuesOutsideTable, 0u) << c.name;
    EXPECT_EQ(s.count(vtarget::InstructionKind::writePage), 2u) << c.name;
    EXPECT_GE(s.shortestGapAfterWritePageNs, kPageWaitNs) << c.name;
    link->release();
    EXPECT_TRUE(link->failure().empty()) << link->failure();
    link.reset();
  }
}

// Pages, each its loads, its write and its wait, follow one another in one transfer
// where the cable holds SCK low while the adapter lets it go, and the adapter keeps each
// wait; on a cable whose SCK floats high when let go each wait is kept on the host, a
// transfer a page. Either way the device sees every wait whole.
struct WaitCase {
  const char* name;
  const char* options;
  bool adapterWaits;
};

TEST_F(FtdiLinkTest, APagesWaitIsKeptWhereverItIsKept) {
  const WaitCase cases[] = {
      {"kept by the adapter", "usb-transfer=65536", true},
      {"kept on the host", "usb-transfer=65536,usb-no-pull-downs", false},
  };
  for (const WaitCase& c : cases) {
    boards(1, c.options);
    openLink();
    EXPECT_EQ(link->adapterKeepsWaits(), c.adapterWaits) << c.name;
    link->calibrate(24000000.0f, 3000000);
    link->hold();
    ASSERT_EQ(enter(), 0) << c.name;
    portkit::VirtualFtdiFigures before;
    ASSERT_TRUE(portkit::virtualFtdiFigures("VIRT1", before));
    for (int page = 0; page < 3; ++page) programPage(page, static_cast<uint8_t>(0x20 * page));
    link->flush();
    portkit::VirtualFtdiFigures after;
    ASSERT_TRUE(portkit::virtualFtdiFigures("VIRT1", after));
    EXPECT_EQ(after.outTransfers - before.outTransfers, c.adapterWaits ? 1u : 3u) << c.name;
    for (int page = 0; page < 3; ++page) {
      const std::vector<uint8_t> bytes = readPage(page);
      for (int i = 0; i < kPageSize; ++i) {
        ASSERT_EQ(bytes[static_cast<size_t>(i)], static_cast<uint8_t>(0x20 * page + i))
            << c.name << " page " << page << " byte " << i;
      }
    }
    const vtarget::Statistics& s = stats();
    EXPECT_EQ(s.count(vtarget::InstructionKind::writePage), 3u) << c.name;
    EXPECT_GE(s.shortestGapAfterWritePageNs, kPageWaitNs) << c.name;
    for (size_t v = 0; v < vtarget::kViolationKinds; ++v) {
      EXPECT_EQ(s.violations[v], 0u) << c.name << ": " << vtarget::kViolationNames[v];
    }
    link.reset();
  }
}

// Reads are queued and go out together: three pages of them in one transfer where the
// adapter takes that much at once.
TEST_F(FtdiLinkTest, ThreePagesOfReadsGoOutInOneTransfer) {
  boards(1, "usb-transfer=65536");
  openLink();
  link->calibrate(24000000.0f, 3000000);
  link->hold();
  ASSERT_EQ(enter(), 0);
  portkit::VirtualFtdiFigures before;
  ASSERT_TRUE(portkit::virtualFtdiFigures("VIRT1", before));
  std::vector<uint32_t> answers(3 * kPageSize);
  for (size_t i = 0; i < answers.size(); ++i) {
    link->queue(readByte(static_cast<uint32_t>(i)), true, &answers[i]);
  }
  link->flush();
  portkit::VirtualFtdiFigures after;
  ASSERT_TRUE(portkit::virtualFtdiFigures("VIRT1", after));
  EXPECT_EQ(after.outTransfers - before.outTransfers, 1u);
  EXPECT_EQ(answers.back(), 0xFFFFFFFFu) << "an erased device's last byte";
}

// Each failed enable is followed by one extra pulse: a device n bits ahead answers at
// attempt 32 - n.
TEST_F(FtdiLinkTest, AnOutOfStepDeviceAnswersAfterExtraPulses) {
  for (const int desync : {1, 17, 31}) {
    boards(1, "desync=" + std::to_string(desync));
    openLink();
    link->calibrate(14745600.0f, 300000);
    link->hold();
    EXPECT_EQ(enter(), 32 - desync) << desync;
    link.reset();
  }
}

TEST_F(FtdiLinkTest, TheKernelsSerialDriverHasTheAdapterBackAfterTheRun) {
  boards(1);
  openLink();
  portkit::VirtualFtdiFigures figures;
  ASSERT_TRUE(portkit::virtualFtdiFigures("VIRT1", figures));
  EXPECT_TRUE(figures.driverGivenBack);
}

TEST_F(FtdiLinkTest, TheSerialNumberPicksTheAdapter) {
  boards(2, "1:absent");
  FtdiCable cable;
  cable.serial = "VIRT2";
  openLink(cable);
  EXPECT_EQ(link->serial(), "VIRT2");
  link->calibrate(14745600.0f, 300000);
  link->hold();
  EXPECT_EQ(enter(), 0) << "the second board is there, the first absent";
}

struct RefusalCase {
  const char* name;
  int boards;
  const char* options;
  int product;
  const char* serial;
  const char* says;
};

TEST_F(FtdiLinkTest, AnAdapterThatCannotBeHadIsRefusedWithWhy) {
  const RefusalCase cases[] = {
      {"none of the kind", 1, "", 0x6010, "",
       "no FTDI adapter 0403:6010 found; --doctor lists what is there"},
      {"two and no serial", 2, "", 0x6014, "",
       "2 FTDI adapters 0403:6014 found (VIRT1, VIRT2); name one with serial=S in --cable"},
      {"a serial that matches none", 2, "", 0x6014, "FT123",
       "no FTDI adapter 0403:6014 has the serial number FT123 (there: VIRT1, VIRT2)"},
      {"held by another driver", 1, "usb-held", 0x6014, "",
       "FTDI adapter 0403:6014 VIRT1 cannot be opened: unable to claim usb device"},
  };
  for (const RefusalCase& c : cases) {
    boards(c.boards, c.options);
    FtdiCable cable;
    cable.product = c.product;
    cable.serial = c.serial;
    std::string error;
    EXPECT_EQ(FtdiLink::open(cable, error), nullptr) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
}

TEST_F(FtdiLinkTest, AnAdapterPulledOutMidRunAnswersAsNoDeviceAndSaysWhy) {
  boards(1, "usb-unplug=20");
  openLink();
  link->calibrate(14745600.0f, 300000);
  link->hold();
  ASSERT_EQ(enter(), 0);
  for (int page = 0; page < 16; ++page) programPage(page, 0x11);
  EXPECT_EQ(link->exchange(kReadSignature, true), 0xFFFFFFFFu);
  EXPECT_EQ(link->failure(), "USB device unavailable");
}

}  // namespace
}  // namespace kesto::engine

namespace kesto::test {
namespace {

// Each action over the FTDI cable on the same board as over the parallel port: the same
// result and the same flash, and the device's rules kept (DeviceTest's close checks
// them).
class FtdiTransaction : public DeviceTest {
 protected:
  uint32_t runOverFtdi(Mem8051* image, int action, int lockFlags = 0) {
    std::string error;
    std::unique_ptr<engine::FtdiLink> link = engine::FtdiLink::open({}, error);
    EXPECT_NE(link, nullptr) << error;
    if (link == nullptr) return 0;
    engine::Session session(*link);
    EXPECT_TRUE(session.claimed());
    engine::CallbackObserver observer(ProgressRecorder::callback, action);
    session.observe(&observer);
    const engine::TransactionRequest request{image, kFastClockHz, kFastSpiHz, action, lockFlags,
                                             nullptr};
    const uint32_t result = engine::runTransaction(session, request);
    EXPECT_TRUE(link->failure().empty()) << link->failure();
    return result;
  }
};

struct ActionCase {
  const char* name;
  int action;
  int lockFlags;
};

TEST_F(FtdiTransaction, EveryActionGivesWhatTheParallelPortGives) {
  const ActionCase cases[] = {
      {"erase, program and verify", 3, 0}, {"erase and program", 1, 0}, {"verify", 2, 0},
      {"read", 4, 0},  {"signature", 16, 0}, {"lock bits written and read", 1, 0x0B},
      {"lock bits", 8, 0},
  };
  open();
  for (const ActionCase& c : cases) {
    Image overPort;
    overPort.write(0x0100, {0x10, 0x21, 0x32, 0x43});
    overPort.write(0x7FF0, {0xA5, 0x5A});
    const uint32_t portResult = run(overPort.get(), c.action, c.lockFlags);
    const std::array<uint8_t, vtarget::kFlashSize> portFlash = target->flash();
    Image overFtdi;
    overFtdi.write(0x0100, {0x10, 0x21, 0x32, 0x43});
    overFtdi.write(0x7FF0, {0xA5, 0x5A});
    EXPECT_EQ(runOverFtdi(overFtdi.get(), c.action, c.lockFlags), portResult) << c.name;
    EXPECT_TRUE(target->flash() == portFlash) << c.name;
    if (c.action == 4) {
      EXPECT_EQ(std::memcmp(overFtdi->data, overPort->data, vtarget::kFlashSize), 0) << c.name;
    }
  }
}

TEST_F(FtdiTransaction, AVerifyThatDiffersFailsAsOverThePort) {
  open("clock=24,stuck=0x0101:0x01");
  Image image;
  image.write(0x0100, {0x10, 0x20});
  EXPECT_EQ(runOverFtdi(image.get(), 3), KESTO_RESULT_VERIFY_FAILED);
}

// Pages are verified three at a time; a stop at a page's report still fails the verify
// for a difference in the pages told before it, as word by word it would have been
// found before that report.
struct StopCase {
  const char* name;
  const char* options;
  uint32_t result;
};

TEST_F(FtdiTransaction, AStopInAVerifyGivesWhatTheParallelPortGives) {
  const StopCase cases[] = {
      {"the first page differs", "clock=24,stuck=0x0101:0x01", KESTO_RESULT_VERIFY_FAILED},
      {"every page is right", "clock=24", KESTO_RESULT_STOPPED},
  };
  for (const StopCase& c : cases) {
    open(c.options);
    for (const bool overFtdi : {false, true}) {
      Image image;
      image.write(0x0100, std::vector<uint8_t>(3 * 128, 0x10));
      progress.stopAt("Verifying (Page 0x04).");
      const uint32_t result = overFtdi ? runOverFtdi(image.get(), 3) : run(image.get(), 3);
      EXPECT_EQ(result, c.result) << c.name << (overFtdi ? " over ftdi" : " over lpt");
    }
    close();
  }
}

// A noisy line: reads that disagree are taken again until three agree, so the erased
// device reads erased.
TEST_F(FtdiTransaction, ANoisyReadStillReadsWhatTheDeviceHolds) {
  open("clock=24,noise=0.002,seed=7");
  Image image;
  EXPECT_EQ(runOverFtdi(image.get(), 4), KESTO_RESULT_SUCCESS);
  for (size_t address = 0; address < vtarget::kFlashSize; ++address) {
    ASSERT_EQ(image->data[address], 0xFF) << address;
  }
}

TEST_F(FtdiTransaction, NoDeviceIsNoDevice) {
  open("clock=24,absent");
  EXPECT_EQ(runOverFtdi(nullptr, 16), KESTO_RESULT_NO_DEVICE);
}

}  // namespace
}  // namespace kesto::test
