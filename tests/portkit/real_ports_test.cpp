// The ppdev and direct backends on a fake machine: which ports are claimed and how,
// the traffic to their registers, and their release.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "portkit/direct_port.h"
#include "portkit/port_kit.h"
#include "portkit/registers.h"
#include "tests/portkit/fake_machine.h"

namespace kesto::portkit {
namespace {

using test::FakeMachine;
using test::FakeParport;

// base-addr entries as the kernel writes them: base, then the ECP base.
const char kAt378[] = "888\t1912\n";
// 632 is 0x278, 956 is 0x3BC and 53248 is 0xD000; the constants are named after these bases.
const char kAt278[] = "632\t1656\n";
const char kAt3BC[] = "956\t0\n";
const char kAtD000[] = "53248\t53256\n";

// The base is written as four lower-case hex digits, so 0x378 gets a leading zero.
const std::string kLock378 = "/run/lock/kesto-port-0378.lock";

// The recorded calls of m from `from` on that begin with one of the prefixes.
std::vector<std::string> callsOf(const FakeMachine& m, const std::vector<std::string>& prefixes,
                                 size_t from = 0) {
  // Keeps the order of the log, which the tests compare as a whole. An empty prefix matches every
  // call.
  std::vector<std::string> result;
  for (size_t i = from; i < m.calls.size(); ++i) {
    for (const std::string& prefix : prefixes) {
      if (m.calls[i].compare(0, prefix.size(), prefix) == 0) {
        result.push_back(m.calls[i]);
        // A call that fits several prefixes is still taken only once.
        break;
      }
    }
  }
  return result;
}

// The port must already be in m.ports, since port() gives null for an unknown number. The setups
// therefore assign ports first.
void busy(FakeMachine& m, int number) {
  m.port(number)->claimErrno = EBUSY;
}
// Fails the open as if ppdev had made no device file, which sends the kit to direct I/O. It goes
// by path, so it does not depend on ports.
void noDevice(FakeMachine& m, int number) {
  m.openErrors["/dev/parport" + std::to_string(number)] = ENOENT;
}

// Real ports only (no virtual target), the kit fresh, the driver closed at the end.
class KitTest : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KESTO_VIRTUAL_TARGET");
    createState();
  }
  // Runs after the locals of the test body are gone. The tests below that make their machine in a
  // loop therefore close the driver themselves while it is still in place.
  void TearDown() override { closeDriver(); }
};

// One fake machine for the whole test.
struct Traffic {
  uint16_t address;
  uint8_t value;  // written, or expected when read
  bool write;
  const char* call;  // the call it makes; empty: none
};

class RealPortsTest : public KitTest {
 protected:
  void TearDown() override {
    // Closes first, so that faults made during the release are counted as well. The message with
    // front() is evaluated only when the check fails, that is, when there is a fault to show.
    KitTest::TearDown();
    EXPECT_TRUE(machine.faults.empty()) << machine.faults.front();
  }
  std::vector<std::string> callsOf(const std::vector<std::string>& prefixes,
                                   size_t from = 0) const {
    // The member hides the free function of the same name, so the namespace has to be spelled out.
    return portkit::callsOf(machine, prefixes, from);
  }
  void twoPorts() { machine.ports = {{0, kAt378}, {1, kAt278}}; }
  // Each access once through the driver and once through the registers: the same
  // system calls both ways.
  template <size_t N>
  void expectTraffic(const Traffic (&traffic)[N]) {
    for (const Traffic& t : traffic) {
      SCOPED_TRACE(test::hex(t.address));
      std::vector<std::string> expected;
      // Two equal calls, one for each way in, or none at all for an address outside the claimed
      // ports.
      if (*t.call != '\0') expected = {t.call, t.call};
      const size_t before = machine.calls.size();
      if (t.write) {
        writePortByte(t.address, t.value);
        outRegister(t.address, t.value);
      } else {
        EXPECT_EQ(readPortByte(t.address), t.value);
        EXPECT_EQ(inRegister(t.address), t.value);
      }
      // The empty prefix lets every call since before through, so an extra system call fails the
      // check just as a missing one does.
      EXPECT_EQ(callsOf({""}, before), expected);
    }
  }

  FakeMachine machine;
};

// A case that lists no ports still opens, with a count of 0. Opening fails only when ports are
// listed and not one of them can be had.
struct ClaimCase {
  const char* name;
  void (*setup)(FakeMachine&);
  bool opens;
  std::vector<uint16_t> bases;   // LPT1 first
  std::set<int> viaPpdev;        // parport numbers
  std::set<uint16_t> viaDirect;  // base addresses
  int leftOut;                   // lines on stderr
};

const ClaimCase kClaimCases[] = {
    {"no parport folder", [](FakeMachine& m) { m.parportFolder = false; }, true, {}, {}, {}, 0},
    {"only the default entry",
     [](FakeMachine& m) { m.otherEntries = {"default"}; },
     true,
     {},
     {},
     {},
     0},
    {"two ports through ppdev",
     [](FakeMachine& m) {
       m.ports = {{0, kAt378}, {1, kAt278}};
       m.otherEntries = {"default"};
     },
     true,
     {0x378, 0x278},
     {0, 1},
     {},
     0},
    {"LPT1 claimed by another: left out, not taken by direct I/O",
     [](FakeMachine& m) {
       m.ports = {{0, kAt378}, {1, kAt278}};
       // A refused claim means that somebody is using the port, so the kit must not go round it
       // with direct I/O. LPT1 is then parport1.
       busy(m, 0);
     },
     true,
     {0x278},
     {1},
     {},
     1},
    {"PPEXCL refused (another driver on the port)",
     [](FakeMachine& m) {
       m.ports = {{0, kAt378}, {1, kAt278}};
       // A refusal at PPEXCL counts the same as one at PPCLAIM: the port is left out.
       m.port(0)->exclErrno = EBUSY;
     },
     true,
     {0x278},
     {1},
     {},
     1},
    {"every port held: the driver does not open",
     [](FakeMachine& m) {
       m.ports = {{0, kAt378}, {1, kAt278}};
       busy(m, 0);
       busy(m, 1);
     },
     false,
     {},
     {},
     {},
     2},
    {"no device files, port rights: direct I/O",
     [](FakeMachine& m) {
       // Without device files both ports are driven directly. The case expects no claims, but
       // rights and a lock for each base.
       m.ports = {{0, kAt378}, {1, kAt278}};
       noDevice(m, 0);
       noDevice(m, 1);
     },
     true,
     {0x378, 0x278},
     {},
     {0x378, 0x278},
     0},
    {"no device files, no port rights",
     [](FakeMachine& m) {
       m.ports = {{0, kAt378}, {1, kAt278}};
       noDevice(m, 0);
       noDevice(m, 1);
       // Neither way is open now, so both ports are left out and the opening fails.
       m.iopermErrno = EPERM;
     },
     false,
     {},
     {},
     {},
     2},
    {"device not permitted, port rights: direct beside ppdev",
     [](FakeMachine& m) {
       m.ports = {{0, kAt378}, {1, kAt278}};
       // A device that may not be opened leads to direct I/O just as a missing one does. The two
       // ways can be mixed, and the ports keep their order by number.
       m.openErrors["/dev/parport0"] = EACCES;
     },
     true,
     {0x378, 0x278},
     {1},
     {0x378},
     0},
    {"direct lock held by another process",
     [](FakeMachine& m) {
       m.ports = {{0, kAt378}, {1, kAt278}};
       noDevice(m, 0);
       // The lock file exists and its lock is held elsewhere, so the open works and flock fails.
       // parport0 is left out, although the process could get the port rights.
       m.files.insert(kLock378);
       m.lockedElsewhere.insert(kLock378);
     },
     true,
     {0x278},
     {1},
     {},
     1},
    {"lock file replaced by a link",
     [](FakeMachine& m) {
       m.ports = {{0, kAt378}};
       noDevice(m, 0);
       // ELOOP is what open gives for a symbolic link under O_NOFOLLOW. The port is left out, and
       // as it is the only one, the driver does not open.
       m.openErrors[kLock378] = ELOOP;
     },
     false,
     {},
     {},
     {},
     1},
    {"base addresses missing or zero",
     [](FakeMachine& m) {
       // A missing entry and a base of 0 each cost a line on stderr. LPT numbers count only the
       // ports taken, so parport2 becomes LPT1.
       m.ports = {{0, ""}, {1, "0\t0\n"}, {2, kAt3BC}};
     },
     true,
     {0x3BC},
     {2},
     {},
     2},
    {"four ports: the first three",
     [](FakeMachine& m) {
       // The fourth port is beyond the limit of three. It is passed over without a message, hence
       // 0 left out.
       m.ports = {{0, kAt378}, {1, kAt278}, {2, kAt3BC}, {3, kAtD000}};
     },
     true,
     {0x378, 0x278, 0x3BC},
     {0, 1, 2},
     {},
     0},
    {"four ports, the first held: the next three",
     [](FakeMachine& m) {
       // The limit counts ports that were claimed, not ports that were listed, so the held one
       // does not use up a place.
       m.ports = {{0, kAt378}, {1, kAt278}, {2, kAt3BC}, {3, kAtD000}};
       busy(m, 0);
     },
     true,
     {0x278, 0x3BC, 0xD000},
     {1, 2, 3},
     {},
     1},
    {"listed out of order: by number",
     [](FakeMachine& m) {
       // Sorting has to go by number: as text, "parport10" would come before "parport2".
       m.ports = {{10, kAtD000}, {2, kAt3BC}, {0, kAt378}};
     },
     true,
     {0x378, 0x3BC, 0xD000},
     {0, 2, 10},
     {},
     0},
};

TEST_F(KitTest, ClaimsThePortsItMayAndLeavesOutTheRest) {
  for (const ClaimCase& c : kClaimCases) {
    SCOPED_TRACE(c.name);
    FakeMachine m;
    c.setup(m);
    createState();
    testing::internal::CaptureStderr();
    EXPECT_EQ(openDriver(), c.opens);
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(driverOpen(), c.opens);
    // Stops the test here if the count is off, since the loop below selects each expected port in
    // turn.
    ASSERT_EQ(parPortCount(), static_cast<int>(c.bases.size()));
    for (size_t i = 0; i < c.bases.size(); ++i) {
      selectParPort(static_cast<int>(i + 1));
      EXPECT_EQ(currentBaseAddress(), c.bases[i]) << "LPT" << i + 1;
    }
    EXPECT_EQ(m.claimed, c.viaPpdev);
    std::set<uint16_t> granted;
    std::set<std::string> locks;
    for (uint16_t base : c.viaDirect) {
      // Direct I/O takes three addresses from the base on: for 0x378 these are 0x378, 0x379 and
      // 0x37a.
      granted.insert({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
      locks.insert(directLockPath(base));
    }
    EXPECT_EQ(m.granted, granted);
    EXPECT_EQ(m.locked, locks);
    int leftOut = 0;
    // Counts the messages by searching again from just after each hit; the case gives the number
    // and not the wording.
    for (size_t at = said.find("left out"); at != std::string::npos;
         at = said.find("left out", at + 1)) {
      ++leftOut;
    }
    EXPECT_EQ(leftOut, c.leftOut) << said;

    // Must come before m ends, so that the release is made on this machine and can be checked on
    // it.
    closeDriver();
    EXPECT_FALSE(driverOpen());
    EXPECT_TRUE(m.claimed.empty());
    EXPECT_TRUE(m.granted.empty());
    EXPECT_TRUE(m.locked.empty());
    EXPECT_TRUE(m.openFds.empty());
    EXPECT_TRUE(m.faults.empty()) << m.faults.front();
  }
}

struct InfoCase {
  const char* name;
  void (*setup)(FakeMachine&);
  std::vector<PortInfo> infos;  // from port 1 on, to the last
};

// The claimed ports come first with their LPT numbers, then the ones left out with LPT 0. With
// parport0 held, portInfo(1) tells of parport1 and portInfo(2) of parport0.
const InfoCase kInfoCases[] = {
    {"two ports through ppdev",
     [](FakeMachine& m) { m.ports = {{0, kAt378}, {1, kAt278}}; },
     {{1, Access::kPpdev, 0x378, 0, "this process", ""},
      {2, Access::kPpdev, 0x278, 1, "this process", ""}}},
    {"parport0 held by the printer driver: LPT1 is parport1",
     [](FakeMachine& m) {
       m.ports = {{0, kAt378}, {1, kAt278}};
       busy(m, 0);
       // The holder's name is taken from the port's devices/active entry, without its line end.
       m.port(0)->active = "lp\n";
     },
     {{1, Access::kPpdev, 0x278, 1, "this process", ""},
      {0, Access::kNone, 0x378, 0, "lp",
       "/dev/parport0 is in use (PPCLAIM: Device or resource busy)"}}},
    {"held, and the kernel names nobody",
     [](FakeMachine& m) {
       m.ports = {{0, kAt378}};
       // The active entry keeps its default "none", so the holder can only be called another
       // program. The reason names the request that failed, here PPEXCL.
       m.port(0)->exclErrno = EBUSY;
     },
     {{0, Access::kNone, 0x378, 0, "another program",
       "/dev/parport0 is in use (PPEXCL: Device or resource busy)"}}},
    {"no device files: direct I/O",
     [](FakeMachine& m) {
       m.ports = {{0, kAt378}, {2, kAtD000}};
       noDevice(m, 0);
       noDevice(m, 2);
     },
     {{1, Access::kDirect, 0x378, 0, "this process", ""},
      {2, Access::kDirect, 0xD000, 2, "this process", ""}}},
    {"direct lock held by another kesto process",
     [](FakeMachine& m) {
       m.ports = {{0, kAt378}};
       noDevice(m, 0);
       // Both ways were tried, and the reason joins the two failures: first the device file, then
       // the lock.
       m.files.insert(kLock378);
       m.lockedElsewhere.insert(kLock378);
     },
     {{0, Access::kNone, 0x378, 0, "another kesto process",
       "/dev/parport0: No such file or directory; in use by another process (" + kLock378 +
           ")"}}},
    {"no rights at all, and no base address",
     [](FakeMachine& m) {
       // The holder is empty in both entries because nobody is known to have the ports: one has no
       // base address, the other lacks rights.
       m.ports = {{0, ""}, {1, kAt278}};
       noDevice(m, 1);
       m.iopermErrno = EPERM;
     },
     {{0, Access::kNone, 0, 0, "", "no usable base address"},
      {0, Access::kNone, 0x278, 1, "",
       "/dev/parport1: No such file or directory; direct I/O: Operation not permitted"}}},
};

TEST_F(KitTest, TellsOfEachPortHowItIsReachedAndOfEachLeftOutWhoHoldsItAndWhy) {
  for (const InfoCase& c : kInfoCases) {
    SCOPED_TRACE(c.name);
    FakeMachine m;
    c.setup(m);
    createState();
    testing::internal::CaptureStderr();
    openDriver();  // it may fail: the ports left out are still told
    testing::internal::GetCapturedStderr();
    PortInfo info;
    for (size_t i = 0; i < c.infos.size(); ++i) {
      SCOPED_TRACE(i + 1);
      ASSERT_TRUE(portInfo(static_cast<int>(i + 1), info));
      const PortInfo& e = c.infos[i];
      EXPECT_EQ(info.lpt, e.lpt);
      EXPECT_EQ(info.access, e.access);
      EXPECT_EQ(info.base, e.base);
      EXPECT_EQ(info.parport, e.parport);
      EXPECT_EQ(info.holder, e.holder);
      EXPECT_EQ(info.reason, e.reason);
    }
    // Numbering starts at 1, so the number after the last port and 0 are both refused.
    EXPECT_FALSE(portInfo(static_cast<int>(c.infos.size() + 1), info));
    EXPECT_FALSE(portInfo(0, info));
    closeDriver();
  }
}

TEST_F(RealPortsTest, ClaimsEachPortExclusivelyInOrderAndStopsAtThree) {
  machine.ports = {{0, kAt378}, {1, kAt278}, {2, kAt3BC}, {3, kAtD000}};
  ASSERT_TRUE(openDriver());
  // PPEXCL has to come before PPCLAIM, since ppdev takes the exclusive wish into account when it
  // claims. parport3 is not even opened, and no ioperm may appear.
  const std::vector<std::string> expected = {
      "open /dev/parport0", "PPEXCL /dev/parport0", "PPCLAIM /dev/parport0",
      "open /dev/parport1", "PPEXCL /dev/parport1", "PPCLAIM /dev/parport1",
      "open /dev/parport2", "PPEXCL /dev/parport2", "PPCLAIM /dev/parport2",
  };
  EXPECT_EQ(callsOf({"open", "PPEXCL", "PPCLAIM", "ioperm"}), expected);
  const int flags = machine.openFlags["/dev/parport0"];
  // The access mode is a field of its own within the flags and must be masked out before
  // comparing.
  EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
  // Keeps programs started by this process from inheriting the descriptor, which would hold the
  // port open after it is closed here.
  EXPECT_TRUE(flags & O_CLOEXEC);
}

TEST_F(RealPortsTest, TellsWhyAPortWasLeftOut) {
  twoPorts();
  busy(machine, 0);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(openDriver());
  // The whole output is compared, so nothing may be said about parport1, which was claimed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kesto: parport0 left out: /dev/parport0 is in use (PPCLAIM: Device or resource "
            "busy)\n");
}

TEST_F(RealPortsTest, ReleasesEveryPortAtClose) {
  twoPorts();
  // One port through each backend, so that the release of both is seen in one list.
  noDevice(machine, 1);
  ASSERT_TRUE(openDriver());
  const size_t opened = machine.calls.size();
  closeDriver();
  // The claim goes before its descriptor, and the port rights go before the lock file is closed.
  // Another process can thus get the lock only when this one has given up its rights.
  const std::vector<std::string> expected = {
      "PPRELEASE /dev/parport0",
      "close /dev/parport0",
      "ioperm 0x278 3 off",
      "close " + directLockPath(0x278),
  };
  EXPECT_EQ(callsOf({"PPRELEASE", "close", "ioperm"}, opened), expected);
  EXPECT_FALSE(driverOpen());
  EXPECT_TRUE(machine.openFds.empty());

  // Closed: the registers are out of reach, the last opening's ports are still known.
  const size_t closed = machine.calls.size();
  writePortByte(0x378, 0x12);
  outRegister(0x278, 0x12);
  EXPECT_EQ(readPortByte(0x379), 0xFF);
  EXPECT_EQ(inRegister(0x279), 0xFF);
  EXPECT_EQ(machine.calls.size(), closed);
  EXPECT_EQ(parPortCount(), 2);
  EXPECT_EQ(currentBaseAddress(), 0x378);

  // Opening again claims again.
  ASSERT_TRUE(openDriver());
  // The split is the same as at first: parport0 through ppdev, parport1 directly under its lock.
  EXPECT_EQ(machine.claimed, std::set<int>{0});
  EXPECT_EQ(machine.locked, std::set<std::string>{directLockPath(0x278)});
}

// LPT1 0x378 on parport0, LPT2 0x278 on parport1 (status 0x87 and 0x3F).
const Traffic kPpdevTraffic[] = {
    {0x378, 0xC8, true, "PPWDATA /dev/parport0 0xc8"},
    {0x37A, 0x02, true, "PPWCONTROL /dev/parport0 0x2"},
    {0x278, 0x49, true, "PPWDATA /dev/parport1 0x49"},
    {0x27A, 0x00, true, "PPWCONTROL /dev/parport1 0x0"},
    {0x379, 0x55, true, ""},  // the status register takes no writes
    {0x37B, 0x11, true, ""},
    {0x377, 0x11, true, ""},
    {0x3BC, 0x11, true, ""},
    {0xFFFF, 0x11, true, ""},
    {0x379, 0x87, false, "PPRSTATUS /dev/parport0"},
    {0x279, 0x3F, false, "PPRSTATUS /dev/parport1"},
    {0x378, 0xC8, false, "PPRDATA /dev/parport0"},
    {0x37A, 0x02, false, "PPRCONTROL /dev/parport0"},
    {0x278, 0x49, false, "PPRDATA /dev/parport1"},
    {0x37B, 0xFF, false, ""},
    {0x0000, 0xFF, false, ""},
};

TEST_F(RealPortsTest, PpdevRegistersGoThroughTheDriverAndStayWithinTheClaimedPorts) {
  twoPorts();
  // Differs from the default 0x87 of parport0, so a read that went to the wrong port would show.
  machine.port(1)->status = 0x3F;
  ASSERT_TRUE(openDriver());
  // The rows run in order and depend on it: reading 0x378 gives 0xC8 because the first row wrote
  // it.
  expectTraffic(kPpdevTraffic);
}

TEST_F(RealPortsTest, AFailedPpdevReadGivesFF) {
  twoPorts();
  // A register of 0x00 makes sure that the 0xFF below comes from the failure and not from the
  // port.
  machine.port(0)->status = 0x00;
  machine.port(0)->readErrno = EIO;
  ASSERT_TRUE(openDriver());
  EXPECT_EQ(readPortByte(0x379), 0xFF);
  EXPECT_EQ(inRegister(0x379), 0xFF);
}

// Here a write to the status address 0x379 does reach the port, whereas ppdev has no request for
// it. The rights end at base + 2, so 0x37B makes no call.
const Traffic kDirectTraffic[] = {
    {0x378, 0xC8, true, "outb 0x378 0xc8"},
    {0x37A, 0x02, true, "outb 0x37a 0x2"},
    {0x379, 0x55, true, "outb 0x379 0x55"},
    {0x278, 0x49, true, "outb 0x278 0x49"},
    {0x37B, 0x11, true, ""},
    {0x3BC, 0x11, true, ""},
    {0x379, 0x5A, false, "inb 0x379"},
    {0x27A, 0x04, false, "inb 0x27a"},
    {0x377, 0xFF, false, ""},
};

TEST_F(RealPortsTest, DirectRegistersUseThePortInstructionsWithRights) {
  twoPorts();
  noDevice(machine, 0);
  noDevice(machine, 1);
  // 0x377 lies just below the first port and would read 0x00. The 0xFF expected for it shows that
  // the kit does not touch it.
  machine.ioSpace = {{0x379, 0x5A}, {0x27A, 0x04}, {0x377, 0x00}};
  ASSERT_TRUE(openDriver());
  EXPECT_EQ(callsOf({"ioperm"}),
            (std::vector<std::string>{"ioperm 0x378 3 on", "ioperm 0x278 3 on"}));
  expectTraffic(kDirectTraffic);
}

struct LockCase {
  const char* name;
  void (*setup)(FakeMachine&);
  bool claimed;
  std::vector<std::string> calls;  // opens, flocks and ioperm
};

// The order is the same in each case: port rights, lock file, lock. A later step that fails gives
// the rights back, and a refusal of the rights leaves no lock file behind. The plain open comes
// first and O_CREAT only after it found nothing; 0x1a4 is mode 0644.
const LockCase kLockCases[] = {
    {"no lock file yet: made, then locked",
     [](FakeMachine&) {},
     true,
     {"ioperm 0x378 3 on", "open " + kLock378, "open " + kLock378 + " create 0x1a4",
      "flock " + kLock378 + " LOCK_EX|LOCK_NB"}},
    {"lock file of another user: opened without O_CREAT",
     [](FakeMachine& m) { m.files.insert(kLock378); },
     true,
     {"ioperm 0x378 3 on", "open " + kLock378, "flock " + kLock378 + " LOCK_EX|LOCK_NB"}},
    {"locked by another process: rights given back",
     [](FakeMachine& m) {
       m.files.insert(kLock378);
       m.lockedElsewhere.insert(kLock378);
     },
     false,
     {"ioperm 0x378 3 on", "open " + kLock378, "flock " + kLock378 + " LOCK_EX|LOCK_NB",
      "ioperm 0x378 3 off"}},
    {"cannot be opened: rights given back",
     [](FakeMachine& m) { m.openErrors[kLock378] = EACCES; },
     false,
     {"ioperm 0x378 3 on", "open " + kLock378, "ioperm 0x378 3 off"}},
    {"no port rights: no lock file touched",
     [](FakeMachine& m) { m.iopermErrno = EPERM; },
     false,
     {"ioperm 0x378 3 on"}},
};

TEST_F(KitTest, DirectPortsAreHeldThroughALockFile) {
  EXPECT_EQ(directLockPath(0x378), kLock378);
  EXPECT_EQ(directLockPath(0xD000), "/run/lock/kesto-port-d000.lock");
  for (const LockCase& c : kLockCases) {
    SCOPED_TRACE(c.name);
    FakeMachine m;
    m.ports = {{0, kAt378}};
    // Without a device file the port can only be had directly, which is the way that uses the
    // lock.
    noDevice(m, 0);
    c.setup(m);
    createState();
    testing::internal::CaptureStderr();
    EXPECT_EQ(openDriver(), c.claimed);
    testing::internal::GetCapturedStderr();
    // The prefix "open /run" keeps the failed open of /dev/parport0 out of the comparison.
    EXPECT_EQ(callsOf(m, {"open /run", "flock", "ioperm"}), c.calls);
    // Where the rights were refused the lock file was not opened, and indexing the map would add
    // an entry of 0 and fail the checks.
    if (m.openFlags.count(kLock378) != 0) {
      // O_NOFOLLOW refuses a link put in the lock file's place, and O_NONBLOCK keeps the open from
      // waiting, as it could on a named pipe.
      EXPECT_TRUE(m.openFlags[kLock378] & O_NOFOLLOW);
      EXPECT_TRUE(m.openFlags[kLock378] & O_NONBLOCK);
    }
    EXPECT_EQ(m.locked.count(kLock378), c.claimed ? 1u : 0u);
    // Three addresses for the one port, or none once the rights have been given back.
    EXPECT_EQ(m.granted.size(), c.claimed ? 3u : 0u);
    closeDriver();
    EXPECT_TRUE(m.openFds.empty());
    EXPECT_TRUE(m.granted.empty());
  }
}

}  // namespace
}  // namespace kesto::portkit
