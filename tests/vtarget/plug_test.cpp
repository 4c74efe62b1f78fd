// A board that comes and goes: the device answers only while its plug file exists, a
// board put on starts afresh with the faults its file names.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/vtarget/target_fixture.h"

namespace kesto::vtarget::test {
namespace {

class PlugTest : public TargetTest {
 protected:
  std::string plugPath() const { return root_.file("board.plug"); }
  void openPlugged(const std::string& more = "") { open("plug=" + plugPath() + more); }
  void putOn(const std::string& text = "") const { std::ofstream(plugPath()) << text; }
  void takeOff() const { std::filesystem::remove(plugPath()); }
  // Port time for the plug file to be looked at again.
  void waitForLook() { host().wait(kPlugLookNs); }
};

TEST_F(PlugTest, TheDeviceAnswersOnlyWhileThePlugFileExists) {
  openPlugged();
  EXPECT_EQ(host().enterProgramming(), 0);
  putOn();
  waitForLook();
  ASSERT_EQ(host().enterProgramming(), 1);
  EXPECT_EQ(exchange(kReadSignatureWord, true) & 0xFF, kDefaultSignature);
  // Taken off in the middle of a conversation: from the next look on, nothing answers.
  takeOff();
  waitForLook();
  EXPECT_EQ(exchange(kReadSignatureWord, true), 0xFFFFFFFFu);
  EXPECT_EQ(host().enterProgramming(), 0);
  putOn();
  waitForLook();
  EXPECT_EQ(host().enterProgramming(), 1);
}

TEST_F(PlugTest, ThePlugFileIsLookedAtOnlyWhenItsTimeHasCome) {
  putOn();
  openPlugged();
  const uint64_t lookedNs = host().now();  // the first access looks
  ASSERT_EQ(host().enterProgramming(), 1);
  takeOff();
  // Not looked at again before its time: the board still answers.
  EXPECT_EQ(exchange(kReadSignatureWord, true) & 0xFF, kDefaultSignature);
  ASSERT_LT(host().now(), lookedNs + kPlugLookNs);
  host().wait(lookedNs + kPlugLookNs - host().now());
  EXPECT_EQ(exchange(kReadSignatureWord, true), 0xFFFFFFFFu);
}

TEST_F(PlugTest, ABoardPutOnStartsOutOfProgrammingMode) {
  putOn();
  openPlugged();
  ASSERT_EQ(host().enterProgramming(), 1);
  takeOff();
  waitForLook();
  host().write(0x49);
  putOn();
  waitForLook();
  // No reset and no enable since the board came: a read is not obeyed.
  EXPECT_EQ(exchange(kReadSignatureWord, true), 0xFFFFFFFFu);
  EXPECT_EQ(stats().count(ViolationKind::notEnabled), 1u);
}

TEST_F(PlugTest, EachBoardHasTheStuckBitsItsFileNamesBesidesThePorts) {
  putOn("stuck=0x185:0x80, stuck=0x186:0x01\n");
  openPlugged(",stuck=0x184:0x10");
  ASSERT_EQ(host().enterProgramming(), 1);
  host().programPage(3, std::vector<uint8_t>(128, 0x00));
  EXPECT_EQ(host().readByte(0x184), 0x10);
  EXPECT_EQ(host().readByte(0x185), 0x80);
  EXPECT_EQ(host().readByte(0x186), 0x01);
  // The next board on the port has only the port's.
  takeOff();
  waitForLook();
  host().enterProgramming();
  putOn();
  waitForLook();
  ASSERT_EQ(host().enterProgramming(), 1);
  host().chipErase();
  ASSERT_EQ(host().enterProgramming(), 1);
  host().programPage(3, std::vector<uint8_t>(128, 0x00));
  EXPECT_EQ(host().readByte(0x184), 0x10);
  EXPECT_EQ(host().readByte(0x185), 0x00);
  EXPECT_EQ(host().readByte(0x186), 0x00);
}

// Items one a line, as an editor writes them, are a board's faults as well.
TEST_F(PlugTest, FaultsOneALineAreTheBoardsToo) {
  putOn("stuck=0x185:0x80\n\nstuck=0x186:0x01, stuck=0x187:0x02\n");
  openPlugged();
  ASSERT_EQ(host().enterProgramming(), 1);
  host().programPage(3, std::vector<uint8_t>(128, 0x00));
  EXPECT_EQ(host().readByte(0x185), 0x80);
  EXPECT_EQ(host().readByte(0x186), 0x01);
  EXPECT_EQ(host().readByte(0x187), 0x02);
}

TEST_F(PlugTest, ABoardWhoseFileCannotBeReadDoesNotAnswerAndSaysWhy) {
  const struct {
    std::string text;
    const char* reason;
    bool fifo = false;
  } cases[] = {
      {"noise=0.5", "\"noise=0.5\": a board's faults are stuck=ADDR:MASK items"},
      {"stuck=5", "\"stuck=5\": the value must be ADDR:MASK"},
      {"stuck=5:1,,stuck=6:1", "empty item"},
      {"stuck=5:1\nsignature=0x5A\n", "\"signature=0x5A\": a board's faults are"},
      {std::string(5000, ' '), "holds more than 4096 bytes"},
      {"", "is not a regular file", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // A FIFO is opened without waiting for a writer and refused.
    if (c.fifo) {
      takeOff();
      ASSERT_EQ(::mkfifo(plugPath().c_str(), 0600), 0);
    } else {
      putOn(c.text);
    }
    ::testing::internal::CaptureStderr();
    openPlugged();
    EXPECT_EQ(host().enterProgramming(), 0);
    waitForLook();
    EXPECT_EQ(host().enterProgramming(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Told once for the board, not at every look.
    const std::string told = "vtarget: plug file " + plugPath() + ": ";
    EXPECT_EQ(err.find(told), 0u) << err;
    EXPECT_EQ(err.find(told, 1), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_NE(err.find("; the board put on does not answer\n"), std::string::npos) << err;
    // Put on again with a good file, it answers.
    takeOff();
    waitForLook();
    host().write(0xC9);
    putOn();
    waitForLook();
    EXPECT_EQ(host().enterProgramming(), 1);
    device_.reset();
  }
}

}  // namespace
}  // namespace kesto::vtarget::test
