// The kit's state around the backends: before opening, port selection, and what
// is kept after closing and after a failed opening.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "portkit/port_kit.h"
#include "portkit/registers.h"
#include "tests/portkit/fake_machine.h"

namespace kesto::portkit {
namespace {

class PortKitTest : public testing::Test {
 protected:
  // The machine is a member, so it is in place before this runs and still there when TearDown
  // closes the driver. The ports are 888 = 0x378 as LPT1 and 632 = 0x278 as LPT2.
  void SetUp() override {
    unsetenv("KESTO_VIRTUAL_TARGET");
    machine.ports = {{0, "888\t0\n"}, {1, "632\t0\n"}};
    createState();
  }
  void TearDown() override { closeDriver(); }
  test::FakeMachine machine;
};

TEST_F(PortKitTest, BeforeOpeningNothingIsReachable) {
  EXPECT_FALSE(driverOpen());
  EXPECT_EQ(parPortCount(), 0);
  EXPECT_EQ(currentBaseAddress(), 0);
  selectParPort(1);
  EXPECT_EQ(currentBaseAddress(), 0);
  writePortByte(0x378, 0xC8);
  outRegister(0x378, 0xC8);
  EXPECT_EQ(readPortByte(0x379), 0xFF);
  EXPECT_EQ(inRegister(0x379), 0xFF);
  // Both ways of writing and reading were tried above, and none may lead to a system call.
  EXPECT_TRUE(machine.calls.empty());
}

TEST_F(PortKitTest, SelectionStaysWithinTheCount) {
  ASSERT_TRUE(openDriver());
  EXPECT_EQ(currentBaseAddress(), 0x378);  // LPT1 right after opening
  // With two ports only 1 and 2 are taken, and other numbers leave the selection alone. They are
  // tried from LPT2 and from LPT1, so a silent reset to either port would show.
  const struct {
    int n;
    uint16_t base;  // current afterwards
  } steps[] = {{2, 0x278}, {3, 0x278},      {0, 0x278}, {-1, 0x278},
               {1, 0x378}, {-32768, 0x378}, {2, 0x278}, {4, 0x278}};
  for (const auto& step : steps) {
    selectParPort(step.n);
    EXPECT_EQ(currentBaseAddress(), step.base) << "port " << step.n;
  }
}

TEST_F(PortKitTest, ClosingKeepsTheLastOpeningsPortsAndSelection) {
  ASSERT_TRUE(openDriver());
  selectParPort(2);
  closeDriver();
  EXPECT_EQ(parPortCount(), 2);
  EXPECT_EQ(currentBaseAddress(), 0x278);
  selectParPort(1);  // closed: nothing changes
  EXPECT_EQ(currentBaseAddress(), 0x278);

  ASSERT_TRUE(openDriver());  // opening again starts at LPT1
  EXPECT_EQ(currentBaseAddress(), 0x378);
}

TEST_F(PortKitTest, AFailedOpeningLeavesNoPorts) {
  ASSERT_TRUE(openDriver());
  selectParPort(2);
  closeDriver();
  // With both claims refused the opening fails. Unlike closing, this must also drop the two ports
  // and the selection known from before.
  machine.port(0)->claimErrno = EBUSY;
  machine.port(1)->claimErrno = EBUSY;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(openDriver());
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(driverOpen());
  EXPECT_EQ(parPortCount(), 0);
  EXPECT_EQ(currentBaseAddress(), 0);
}

TEST_F(PortKitTest, OpeningAnOpenDriverClaimsNothingMore) {
  ASSERT_TRUE(openDriver());
  selectParPort(2);
  // The second opening must add nothing to the log, not even a look at the port list, and must
  // keep LPT2 selected.
  const size_t calls = machine.calls.size();
  EXPECT_TRUE(openDriver());
  EXPECT_EQ(machine.calls.size(), calls);
  EXPECT_EQ(currentBaseAddress(), 0x278);
}

TEST_F(PortKitTest, CreatingTheStateAgainStartsClosed) {
  ASSERT_TRUE(openDriver());
  // Called with the driver still open: the old state has to give up its claims and descriptors, as
  // the last two checks show.
  createState();
  EXPECT_FALSE(driverOpen());
  EXPECT_EQ(parPortCount(), 0);
  EXPECT_EQ(inRegister(0x379), 0xFF);
  EXPECT_TRUE(machine.claimed.empty());
  EXPECT_TRUE(machine.openFds.empty());
}

// A script whose $STATE is unset still sets the variable: it must not fall through to
// the real bench.
TEST_F(PortKitTest, AVirtualTargetVariableThatNamesNoStateFileTouchesNoRealPort) {
  // The variable is set each time but holds no file name, only nothing or separators.
  for (const char* target : {"", ":", "::"}) {
    SCOPED_TRACE(std::string("KESTO_VIRTUAL_TARGET=") + target);
    setenv("KESTO_VIRTUAL_TARGET", target, 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(openDriver());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kesto: KESTO_VIRTUAL_TARGET is set but names no state file; no port is opened "
              "(unset it for the real ports)\n");
    EXPECT_FALSE(driverOpen());
    EXPECT_EQ(parPortCount(), 0);
    EXPECT_TRUE(machine.calls.empty());
  }
  // Later tests in this process would otherwise inherit the variable.
  unsetenv("KESTO_VIRTUAL_TARGET");
}

}  // namespace
}  // namespace kesto::portkit
