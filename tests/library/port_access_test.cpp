// The port exports: the count and base addresses of the machine's ports, port
// selection by number, the claimed ports' addresses without it, and byte access through the driver, before, during and after
// the driver is open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "tests/library/library_fixture.h"

namespace kesto::test {
namespace {

using PortAccessTest = LibraryTest;

TEST_F(PortAccessTest, BeforeInitNoPortIsReachedAndOneIsCounted) {
  usePorts({0x378, 0x278});
  kestoWrite(0x378, 0xC8);
  kestoWrite(0x27A, 0x02);
  for (const uint16_t address : {0x378, 0x379, 0x37A, 0x279}) {
    EXPECT_EQ(kestoRead(address), 0) << address;
  }
  EXPECT_EQ(kestoGetNumParPorts(), 1);
  for (const int n : {1, 2, 3}) EXPECT_EQ(kestoGetParPortBaseAdr(n), 0) << n;
  EXPECT_TRUE(machine.calls.empty());
}

// One call of kestoGetParPortBaseAdr and the address it must give.
struct Step {
  int n;
  uint16_t base;
};

struct MachineCase {
  const char* name;
  std::vector<uint16_t> bases;  // listed by the machine, LPT1 first
  int count;                    // kestoGetNumParPorts
  std::vector<Step> steps;      // in order, from right after kestoInit
};

const MachineCase kMachines[] = {
    {"no port", {}, 1, {{1, 0}, {2, 0}, {3, 0}, {1, 0}}},
    {"one port", {0x3BC}, 1, {{2, 0x3BC}, {1, 0x3BC}, {3, 0x3BC}}},
    // Above the count the port selected before stays: LPT1 right after kestoInit.
    {"two ports",
     {0x378, 0x278},
     2,
     {{3, 0x378}, {2, 0x278}, {3, 0x278}, {1, 0x378}, {2, 0x278}, {4, 0x278}}},
    {"three ports",
     {0x3BC, 0x378, 0x278},
     3,
     {{3, 0x278}, {4, 0x278}, {1, 0x3BC}, {2, 0x378}, {9, 0x378}, {3, 0x278}}},
    {"four listed, three known",
     {0x3BC, 0x378, 0x278, 0x2BC},
     3,
     {{4, 0x3BC}, {3, 0x278}, {4, 0x278}}},
};

TEST_F(PortAccessTest, CountAndAddressesFollowTheMachinesPorts) {
  for (const MachineCase& c : kMachines) {
    SCOPED_TRACE(c.name);
    machine.ports.clear();
    int number = 0;
    for (const uint16_t base : c.bases) {
      machine.ports.push_back({number++, std::to_string(base) + "\t0\n"});
    }
    ASSERT_EQ(kestoInit(), 1);
    EXPECT_EQ(kestoGetNumParPorts(), c.count);
    for (const Step& step : c.steps) {
      EXPECT_EQ(kestoGetParPortBaseAdr(step.n), step.base) << "port " << step.n;
    }
    EXPECT_EQ(kestoRelease(), 1);
  }
  EXPECT_TRUE(presenter.boxes.empty());
}

// Only the low 16 bits of the number count, read as a signed number. A number below
// 1 names no port: it gives 0 and leaves the selection alone, which the next number
// above the count shows.
TEST_F(PortAccessTest, PortNumbersCountByTheirLowSixteenBitsAndBelowOneGiveZero) {
  usePorts({0x378, 0x278, 0x3BC});
  ASSERT_EQ(kestoInit(), 1);
  const Step steps[] = {
      {0x10002, 0x278},  // port 2
      {0, 0},
      {4, 0x278},  // 0
      {0xFFFF, 0},
      {4, 0x278},  // -1
      {-1, 0},
      {4, 0x278},  //
      {0x10000, 0},
      {4, 0x278},  // 0
      {0x8001, 0},
      {4, 0x278},  // -32767
      {INT32_MIN, 0},
      {4, 0x278},           // 0
      {0x7FFF0003, 0x3BC},  // port 3
      {-65535, 0x378},      // 0xFFFF0001: port 1
      {0x20004, 0x378},     // 4: above the count
  };
  for (const Step& step : steps) {
    EXPECT_EQ(kestoGetParPortBaseAdr(step.n), step.base) << "n = " << step.n;
  }
}

TEST_F(PortAccessTest, AfterReleaseTheLastOpeningsPortsAreKeptButNotReached) {
  usePorts({0x378, 0x278});
  ASSERT_EQ(kestoInit(), 1);
  EXPECT_EQ(kestoGetParPortBaseAdr(2), 0x278);
  ASSERT_EQ(kestoRelease(), 1);

  EXPECT_EQ(kestoGetNumParPorts(), 2);
  // Not checked: the kit's current port, which a closed driver does not change.
  EXPECT_EQ(kestoGetParPortBaseAdr(1), 0x278);
  const size_t calls = machine.calls.size();
  kestoWrite(0x278, 0x11);
  EXPECT_EQ(kestoRead(0x279), 0);
  EXPECT_EQ(machine.calls.size(), calls);

  // Opening again starts at LPT1.
  ASSERT_EQ(kestoInit(), 1);
  EXPECT_EQ(kestoGetParPortBaseAdr(3), 0x378);
}

TEST_F(PortAccessTest, AFailedOpeningLeavesOnePortCountedAndNoAddress) {
  usePorts({0x378, 0x278});
  ASSERT_EQ(kestoInit(), 1);
  EXPECT_EQ(kestoGetParPortBaseAdr(2), 0x278);
  ASSERT_EQ(kestoRelease(), 1);

  for (FakeParport& port : machine.ports) port.claimErrno = EBUSY;
  testing::internal::CaptureStderr();
  EXPECT_EQ(kestoInit(), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(kestoGetNumParPorts(), 1);
  EXPECT_EQ(kestoGetParPortBaseAdr(1), 0);
  EXPECT_EQ(kestoGetParPortBaseAdr(2), 0);
}

// A claimed port's address by its LPT number: a port the kernel lists that was left out
// is none, and no call moves the current port, which the next number above the count
// shows (LPT1 stays current from kestoInit).
TEST_F(PortAccessTest, AClaimedPortsAddressIsItsOwnAndNoneBecomesCurrent) {
  usePorts({0x3BC, 0x378, 0x278});
  EXPECT_EQ(kestoGetClaimedPortBase(1), 0);
  machine.port(1)->claimErrno = EBUSY;
  testing::internal::CaptureStderr();
  ASSERT_EQ(kestoInit(), 1);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(kestoGetNumParPorts(), 2);
  const Step steps[] = {{2, 0x278}, {1, 0x3BC}, {2, 0x278}, {3, 0}, {4, 0}, {0, 0}, {-1, 0}};
  for (const Step& step : steps) {
    EXPECT_EQ(kestoGetClaimedPortBase(step.n), step.base) << "n = " << step.n;
  }
  EXPECT_EQ(kestoGetParPortBaseAdr(4), 0x3BC);
  EXPECT_EQ(kestoGetParPortBaseAdr(2), 0x278);
  EXPECT_EQ(kestoGetClaimedPortBase(1), 0x3BC);
  EXPECT_EQ(kestoGetParPortBaseAdr(4), 0x278);
}

TEST_F(PortAccessTest, ReadAndWriteReachTheVirtualPortOneRequestPerByte) {
  useVirtualPort();
  ASSERT_EQ(kestoInit(), 1);
  kestoWrite(0x378, 0xC8);
  kestoWrite(0x37A, 0x02);
  kestoWrite(0x379, 0x11);  // the status register takes no writes
  kestoWrite(0x278, 0x11);  // no port there
  device->status = 0x7F;
  EXPECT_EQ(kestoRead(0x379), 0x7F);
  device->status = 0x20;
  EXPECT_EQ(kestoRead(0x379), 0x20);
  EXPECT_EQ(kestoRead(0x378), 0xC8);
  EXPECT_EQ(kestoRead(0x37A), 0x02);
  EXPECT_EQ(kestoRead(0x279), 0xFF);  // the driver's answer where no port is

  ASSERT_EQ(device->writes.size(), 2u);
  EXPECT_EQ(device->writes[0].reg, 'D');
  EXPECT_EQ(device->writes[0].value, 0xC8);
  EXPECT_EQ(device->writes[1].reg, 'C');
  EXPECT_EQ(device->writes[1].value, 0x02);
  EXPECT_EQ(device->statusReads.size(), 2u);
}

TEST_F(PortAccessTest, ReadAndWriteReachTheMachinesPortsThroughItsDriver) {
  usePorts({0x378, 0x278});
  machine.port(1)->status = 0x5F;
  ASSERT_EQ(kestoInit(), 1);
  const size_t before = machine.calls.size();
  kestoWrite(0x278, 0xC9);
  EXPECT_EQ(kestoRead(0x279), 0x5F);
  kestoWrite(0x37A, 0x02);
  const std::vector<std::string> expected = {"PPWDATA /dev/parport1 " + hex(0xC9),
                                             "PPRSTATUS /dev/parport1",
                                             "PPWCONTROL /dev/parport0 " + hex(0x02)};
  EXPECT_EQ(std::vector<std::string>(machine.calls.begin() + static_cast<long>(before),
                                     machine.calls.end()),
            expected);
  EXPECT_EQ(machine.port(1)->data, 0xC9);
  EXPECT_TRUE(machine.faults.empty());
}

}  // namespace
}  // namespace kesto::test
