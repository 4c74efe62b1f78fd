// kestoGetParPortInfo: the virtual ports, and real ones on a fake machine reached
// through ppdev beside one the printer driver holds.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "kesto/kesto.h"
#include "tests/portkit/fake_machine.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

struct Expected {
  int lpt;
  int access;
  uint16_t base;
  int parport;
  const char* device;
  const char* holder;
  const char* reason;
};

void expectPorts(const std::vector<Expected>& expected) {
  KestoPortInfo info;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const Expected& e = expected[i];
    ASSERT_EQ(kestoGetParPortInfo(static_cast<int>(i + 1), &info), 1);
    EXPECT_EQ(info.lpt, e.lpt);
    EXPECT_EQ(info.access, e.access);
    EXPECT_EQ(info.base, e.base);
    EXPECT_EQ(info.parport, e.parport);
    EXPECT_STREQ(info.device, e.device);
    EXPECT_STREQ(info.holder, e.holder);
    EXPECT_STREQ(info.reason, e.reason);
  }
  EXPECT_EQ(kestoGetParPortInfo(static_cast<int>(expected.size() + 1), &info), 0);
  EXPECT_EQ(kestoGetParPortInfo(0, &info), 0);
  EXPECT_EQ(kestoGetParPortInfo(1, nullptr), 0);
}

class PortInfo : public testing::Test {
 protected:
  void TearDown() override {
    kestoRelease();
    unsetenv("KESTO_VIRTUAL_TARGET");
  }
  TempRoot root;
};

TEST_F(PortInfo, VirtualPortsAreLpt1ToLpt3WithoutDeviceFiles) {
  const std::string files =
      root.file("a.state") + ":" + root.file("b.state") + ":" + root.file("c.state");
  setenv("KESTO_VIRTUAL_TARGET", files.c_str(), 1);
  ASSERT_EQ(kestoInit(), 1);
  expectPorts({{1, KESTO_PORT_VIRTUAL, 0x378, -1, "", "this process", ""},
               {2, KESTO_PORT_VIRTUAL, 0x278, -1, "", "this process", ""},
               {3, KESTO_PORT_VIRTUAL, 0x3BC, -1, "", "this process", ""}});
}

TEST_F(PortInfo, APortThePrinterDriverHoldsIsLeftOutAndTheNextIsLpt1) {
  unsetenv("KESTO_VIRTUAL_TARGET");
  FakeMachine machine;
  machine.ports = {{0, "888\t1912\n"}, {1, "53264\t0\n"}};
  machine.port(0)->claimErrno = EBUSY;
  machine.port(0)->active = "lp\n";
  testing::internal::CaptureStderr();
  ASSERT_EQ(kestoInit(), 1);
  testing::internal::GetCapturedStderr();
  expectPorts({{1, KESTO_PORT_PPDEV, 0xD010, 1, "/dev/parport1", "this process", ""},
               {0, KESTO_PORT_LEFT_OUT, 0x378, 0, "", "lp",
                "/dev/parport0 is in use (PPCLAIM: Device or resource busy)"}});
  EXPECT_EQ(kestoGetParPortBaseAdr(1), 0xD010);
}

}  // namespace
}  // namespace kesto::test
