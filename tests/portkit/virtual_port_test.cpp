// The virtual backend with a recording device behind LPT1: register traffic with
// times, what it asks of the device, and holding the port against other processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "portkit/port_kit.h"
#include "portkit/registers.h"
#include "portkit/virtual_port.h"
#include "tests/portkit/fake_machine.h"
#include "tests/portkit/recording_device.h"
#include "tests/support/temp_root.h"
#include "vtarget/state_lock.h"

namespace kesto::portkit {
namespace {

// Fixture for one virtual port: every test gets its own folder, state file and log, and the
// environment names the file and the options. The driver is not opened here, so a test can still
// change the log or the variables, which take effect at its own openDriver call.
class VirtualPortTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KESTO_VIRTUAL_TARGET", stateFile.c_str(), 1);
    setenv("KESTO_VIRTUAL_OPTIONS", "signature=0x5A,strict", 1);
    installDeviceOpener(test::recordingOpener(log));
    createState();
    // The port locks the state file itself; the recording device does not read it.
    std::ofstream(stateFile) << "state";
  }
  // The driver, the opener and the environment belong to the whole process and would carry over
  // into the next test. The driver is closed first, while the fixture's folder and log still
  // exist, since members are destroyed only after TearDown.
  void TearDown() override {
    closeDriver();
    installDeviceOpener({});
    unsetenv("KESTO_VIRTUAL_TARGET");
    unsetenv("KESTO_VIRTUAL_OPTIONS");
    unsetenv("KESTO_VIRTUAL_TRACE");
  }

  // True when this process can take the lock itself, so nobody holds it.
  bool lockFree() const { return lockFree(stateFile); }
  // Opens the file anew and tries an exclusive lock without waiting. flock ties a lock to the
  // opening and not to the process, so this also meets a lock the driver holds in this same
  // process. Closing fd gives back a lock taken here. A file that cannot be opened counts as not
  // free, so a missing file never passes as unlocked.
  static bool lockFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  }

  // root has to stay ahead of stateFile: members are initialized in the order of their
  // declaration, and the initializer of stateFile calls root.file.
  test::TempRoot root;
  std::string stateFile = root.file("target.state");
  std::shared_ptr<test::DeviceLog> log = std::make_shared<test::DeviceLog>();
};

TEST_F(VirtualPortTest, OpensOnePortAtLpt1WithTheNamedStateFileAndOptions) {
  ASSERT_TRUE(openDriver());
  EXPECT_TRUE(driverOpen());
  EXPECT_EQ(parPortCount(), 1);
  EXPECT_EQ(currentBaseAddress(), 0x378);
  EXPECT_EQ(log->stateFile, stateFile);
  EXPECT_EQ(log->options, "signature=0x5A,strict");
  EXPECT_FALSE(lockFree());
}

TEST_F(VirtualPortTest, WritesReachTheDeviceInOrderWithTheirTimes) {
  ASSERT_TRUE(openDriver());
  const uint64_t start = platform::monotonicNs();
  // Seven writes follow and four reach the device. With the base at 0x378, data is at offset 0,
  // status at 1 and control at 2; the writes to 0x379, 0x37B and 0x278 are dropped without an
  // entry in the log.
  outRegister(0x37A, 0x02);
  outRegister(0x378, 0xC9);
  writePortByte(0x378, 0x89);
  outRegister(0x379, 0x11);  // status: read-only
  outRegister(0x37B, 0x11);  // outside the port
  writePortByte(0x278, 0x11);
  writePortByte(0x37A, 0x00);
  const uint64_t end = platform::monotonicNs();

  const struct {
    char reg;
    uint8_t value;
  } expected[] = {{'C', 0x02}, {'D', 0xC9}, {'D', 0x89}, {'C', 0x00}};
  ASSERT_EQ(log->writes.size(), std::size(expected));
  // Starting from start, each time is compared with the one before it and the last with end. This
  // works only because the port takes its times from the same monotonic clock; equal times are
  // allowed.
  uint64_t previous = start;
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log->writes[i].reg, expected[i].reg);
    EXPECT_EQ(log->writes[i].value, expected[i].value);
    EXPECT_GE(log->writes[i].timeNs, previous);
    previous = log->writes[i].timeNs;
  }
  EXPECT_LE(previous, end);
}

// Each access waits before it takes effect, the reads of the data and control latches
// too, so that no two accesses reach the device closer than the latency.
TEST_F(VirtualPortTest, EveryAccessTakesTheLatencyTheDeviceAsksFor) {
  constexpr uint64_t kLatencyNs = 200'000;
  log->latency = {kLatencyNs, 50'000};
  ASSERT_TRUE(openDriver());
  const uint64_t start = platform::monotonicNs();
  outRegister(0x378, 0xC9);
  inRegister(0x378);  // the data latch: it waits, though the device never sees it
  outRegister(0x378, 0x89);
  inRegister(0x379);
  outRegister(0x37A, 0x02);
  ASSERT_EQ(log->writes.size(), 3u);
  ASSERT_EQ(log->statusReads.size(), 1u);
  const uint64_t times[] = {log->writes[0].timeNs, log->writes[1].timeNs,
                            log->statusReads[0], log->writes[2].timeNs};
  // The wait comes before the access, so even the first write is a full latency later than the
  // moment before the call.
  EXPECT_GE(times[0], start + kLatencyNs);
  // Two latencies lie between the data writes, because the latch read between them waits as well.
  // At 200,000 ns each, the second write comes at least 400,000 ns after the first, though the log
  // shows nothing in between.
  EXPECT_GE(times[1], times[0] + 2 * kLatencyNs);
  EXPECT_GE(times[2], times[1] + kLatencyNs);
  EXPECT_GE(times[3], times[2] + kLatencyNs);
}

// Lines of the trace file, split into their three fields.
struct TraceLine {
  uint64_t timeNs;
  std::string access;
  std::string value;
};

// A line is kept only when all three fields were read, so a cut-off last line is dropped and a
// time that is not a decimal number ends the reading. A file that cannot be opened gives an empty
// list.
std::vector<TraceLine> traceLines(const std::string& path) {
  std::vector<TraceLine> lines;
  std::ifstream in(path);
  TraceLine line;
  while (in >> line.timeNs >> line.access >> line.value) lines.push_back(line);
  return lines;
}

TEST_F(VirtualPortTest, TheTraceFileHoldsEveryRegisterAccessWhileThePortIsOpen) {
  const std::string trace = root.file("port.trace");
  std::ofstream(trace) << "1 W0 00\n";  // an earlier session's: appended to
  setenv("KESTO_VIRTUAL_TRACE", trace.c_str(), 1);
  const uint64_t opened = platform::monotonicNs();
  ASSERT_TRUE(openDriver());
  log->status = 0x20;
  outRegister(0x378, 0xC9);
  outRegister(0x37A, 0x02);
  outRegister(0x379, 0x5A);  // reaches nothing, yet an access
  outRegister(0x37B, 0x11);  // outside the port: none
  EXPECT_EQ(inRegister(0x379), 0x20);
  EXPECT_EQ(inRegister(0x378), 0xC9);
  writePortByte(0x37A, 0x0F);
  EXPECT_EQ(readPortByte(0x37A), 0x0F);
  const uint64_t span = platform::monotonicNs() - opened;
  closeDriver();
  outRegister(0x378, 0x01);  // closed: not traced
  unsetenv("KESTO_VIRTUAL_TRACE");

  const std::vector<TraceLine> lines = traceLines(trace);
  // The access is R or W with the register's offset from the base, and the value is two hex
  // digits: writing 0x02 to 0x37A, which is 0x378 + 2, gives "W2" and "02". The first pair is the
  // line that was in the file before the opening.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"W0", "00"}, {"W0", "C9"}, {"W2", "02"}, {"W1", "5A"},
      {"R1", "20"}, {"R0", "C9"}, {"W2", "0F"}, {"R2", "0F"}};
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[i].access, expected[i].first) << i;
    EXPECT_EQ(lines[i].value, expected[i].second) << i;
    if (i > 1) {
      EXPECT_GE(lines[i].timeNs, lines[i - 1].timeNs) << i;
    }
  }
  // span runs from just before the opening to just after the last access. A last time within it
  // shows that trace times count from the opening and are not plain clock readings.
  EXPECT_LE(lines.back().timeNs, span);
  // The device saw the same writes as without the trace.
  ASSERT_EQ(log->writes.size(), 3u);
  EXPECT_EQ(log->writes[0].value, 0xC9);
}

TEST_F(VirtualPortTest, ATraceFileThatCannotBeOpenedFailsTheOpening) {
  // The folder is never created, so creating the trace file in it fails with ENOENT, the reason
  // the message below ends with.
  const std::string trace = root.file("no folder/port.trace");
  setenv("KESTO_VIRTUAL_TRACE", trace.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(openDriver());
  unsetenv("KESTO_VIRTUAL_TRACE");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kesto: cannot open the port trace file \"" +
                                                        trace + "\": No such file or directory\n");
  // A failed opening must leave the state file unlocked, or a later attempt would find it in use.
  EXPECT_TRUE(lockFree());
}

TEST_F(VirtualPortTest, StatusComesFromTheDeviceAndDataAndControlReadBack) {
  ASSERT_TRUE(openDriver());
  EXPECT_EQ(inRegister(0x378), 0x00);  // nothing written yet
  EXPECT_EQ(inRegister(0x37A), 0x00);
  outRegister(0x378, 0x49);
  outRegister(0x37A, 0x02);
  // The status is changed between the two reads to show that each one asks the device again. Data
  // and control come back as last written, without a call to the device.
  log->status = 0x7F;
  const uint64_t start = platform::monotonicNs();
  EXPECT_EQ(inRegister(0x379), 0x7F);
  log->status = 0x20;
  EXPECT_EQ(readPortByte(0x379), 0x20);
  EXPECT_EQ(inRegister(0x378), 0x49);
  EXPECT_EQ(readPortByte(0x37A), 0x02);
  // The addresses are those just below and just above the port, the place of a status register on
  // another port, and both ends of the 16-bit range. A read outside the port gives 0xFF, as if no
  // hardware answered.
  for (uint16_t outside : {0x377, 0x37B, 0x279, 0x0000, 0xFFFF}) {
    EXPECT_EQ(inRegister(static_cast<uint16_t>(outside)), 0xFF) << outside;
    EXPECT_EQ(readPortByte(static_cast<uint16_t>(outside)), 0xFF) << outside;
  }
  // Only the two reads of 0x379 were passed on; the latch reads and the ten outside reads left no
  // entry.
  ASSERT_EQ(log->statusReads.size(), 2u);
  EXPECT_GE(log->statusReads[0], start);
  EXPECT_GE(log->statusReads[1], log->statusReads[0]);
}

TEST_F(VirtualPortTest, ARefusedStateFileFailsTheOpeningWithTheReason) {
  log->openError = "target.state: not a state file";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(openDriver());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kesto: target.state: not a state file\n");
  EXPECT_FALSE(driverOpen());
  // After a refusal the driver behaves as if there were no port at all: the count and the address
  // are 0 and registers read 0xFF.
  EXPECT_EQ(parPortCount(), 0);
  EXPECT_EQ(currentBaseAddress(), 0);
  EXPECT_EQ(inRegister(0x379), 0xFF);
  EXPECT_TRUE(lockFree());

  // A refusal is not remembered: once its cause is gone, the same process can open the port
  // without any reset in between.
  log->openError.clear();
  EXPECT_TRUE(openDriver());
}

TEST_F(VirtualPortTest, ClosingSavesTheDeviceAndLetsThePortGo) {
  ASSERT_TRUE(openDriver());
  closeDriver();
  EXPECT_EQ(log->closes, 1);
  EXPECT_FALSE(driverOpen());
  EXPECT_TRUE(lockFree());
  // The port keeps its number and its address after closing. Only the register traffic stops:
  // writes are dropped and reads give 0xFF without reaching the device.
  EXPECT_EQ(parPortCount(), 1);
  EXPECT_EQ(currentBaseAddress(), 0x378);
  outRegister(0x378, 0x11);
  EXPECT_EQ(inRegister(0x379), 0xFF);
  EXPECT_TRUE(log->writes.empty());
  EXPECT_TRUE(log->statusReads.empty());
}

TEST_F(VirtualPortTest, ADeviceThatCannotSaveKeepsThePortOpen) {
  ASSERT_TRUE(openDriver());
  log->closeError = "target.state: No space left on device";
  testing::internal::CaptureStderr();
  closeDriver();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kesto: target.state: No space left on device\n");
  // closeDriver failed to save, so the device, the lock and the register traffic all stay as they
  // were. Callers learn of it from driverOpen and can try again.
  EXPECT_TRUE(driverOpen());
  EXPECT_FALSE(lockFree());
  outRegister(0x378, 0xC8);
  EXPECT_EQ(log->writes.size(), 1u);

  log->closeError.clear();
  closeDriver();
  // The failed attempt counts as well, so the device has been asked twice: once with closeError
  // set and once after it was cleared.
  EXPECT_EQ(log->closes, 2);
  EXPECT_FALSE(driverOpen());
  EXPECT_TRUE(lockFree());
}

// The file itself is locked: every name of it meets the lock, and no lock file is made.
TEST_F(VirtualPortTest, EveryNameOfTheStateFileMeetsTheSameLock) {
  const std::string symbolic = root.file("symbolic.state");
  const std::string hard = root.file("hard.state");
  ASSERT_EQ(::symlink(stateFile.c_str(), symbolic.c_str()), 0);
  ASSERT_EQ(::link(stateFile.c_str(), hard.c_str()), 0);
  // The symbolic link leads to the original file and the hard link is a second entry for the same
  // inode, so a lock taken through either one must be met through all three names.
  for (const std::string& name : {symbolic, hard}) {
    setenv("KESTO_VIRTUAL_TARGET", name.c_str(), 1);
    ASSERT_TRUE(openDriver()) << name;
    for (const std::string& other : {stateFile, symbolic, hard}) {
      EXPECT_FALSE(lockFree(other)) << name << " held, " << other << " free";
    }
    closeDriver();
    EXPECT_TRUE(lockFree()) << name;
  }
  EXPECT_EQ(::access((stateFile + ".lock").c_str(), F_OK), -1);
}

TEST_F(VirtualPortTest, AMissingOrRefusedStateFileLeavesNoLockFile) {
  // With the state file gone the folder is empty. The recording device needs no file, so the
  // second opening succeeds, and the check at the end shows that neither opening left anything
  // behind.
  std::remove(stateFile.c_str());
  log->openError = "options refused";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(openDriver());
  // This only ends the capture; the message itself is checked in other tests.
  testing::internal::GetCapturedStderr();
  log->openError.clear();
  ASSERT_TRUE(openDriver());
  closeDriver();
  EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}

TEST_F(VirtualPortTest, TheVirtualTargetTakesThePlaceOfRealPorts) {
  test::FakeMachine machine;
  // 632 is decimal for 0x278. The address differs from the virtual port's 0x378, so
  // currentBaseAddress tells which kind of port was opened.
  machine.ports = {{0, "632\t0\n"}};
  ASSERT_TRUE(openDriver());
  EXPECT_EQ(currentBaseAddress(), 0x378);
  // No call was recorded, so with a virtual target set the driver does not even look for real
  // ports.
  EXPECT_TRUE(machine.calls.empty());
  closeDriver();

  unsetenv("KESTO_VIRTUAL_TARGET");  // not set at all: the real ports
  ASSERT_TRUE(openDriver());
  EXPECT_EQ(currentBaseAddress(), 0x278);
  // Still 1, from the first closing: the real port now open has no recording device behind it.
  EXPECT_EQ(log->closes, 1);
}

// Reads one byte from fd; the peer's answer in a two-process test.
char await(int fd) {
  char c = 0;
  // End of input or a failed read gives '?', which is none of the letters the two processes send.
  return ::read(fd, &c, 1) == 1 ? c : '?';
}

TEST_F(VirtualPortTest, ASecondProcessCannotOpenWhileTheFirstHoldsThePort) {
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  // The fork comes before any opening in this test. A descriptor opened earlier would be shared by
  // both processes together with its flock, and the lock would not keep them apart. The child
  // inherits the opener and the environment, but what its device records stays in its own copy of
  // the log.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    createState();
    const char opened = openDriver() ? 'o' : 'f';
    (void)!::write(toParent[1], &opened, 1);
    // The child holds the port until the parent sends "g". Without this wait it could close before
    // the parent's attempt, which would then succeed. The child answers 'c' after closing, so the
    // parent's last opening cannot come too early either.
    await(toChild[0]);
    closeDriver();
    const char closed = driverOpen() ? 'f' : 'c';
    (void)!::write(toParent[1], &closed, 1);
    ::_exit(0);
  }
  ASSERT_EQ(await(toParent[0]), 'o');
  testing::internal::CaptureStderr();
  EXPECT_FALSE(openDriver());
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "kesto: LPT1 left out: the virtual target " + stateFile + " is in use by another process\n");
  EXPECT_EQ(parPortCount(), 0);

  ASSERT_EQ(::write(toChild[1], "g", 1), 1);
  EXPECT_EQ(await(toParent[0]), 'c');
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(openDriver());
  EXPECT_EQ(currentBaseAddress(), 0x378);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

// Three state files: a recording device for each, its log found by its file.
class ThreeVirtualPorts : public VirtualPortTest {
 protected:
  // The base SetUp runs first, then its single target and its opener are replaced; its options
  // stay. The inherited TearDown is enough, since it clears the same variables and the same
  // opener.
  void SetUp() override {
    VirtualPortTest::SetUp();
    for (const std::string& file : files) std::ofstream(file) << "state";  // locked itself
    setenv("KESTO_VIRTUAL_TARGET", (files[0] + ":" + files[1] + ":" + files[2]).c_str(), 1);
    // The opener captures this, so it must not outlive the fixture; TearDown replaces it before
    // the members are destroyed.
    installDeviceOpener([this](const std::string& file, const std::string& options,
                               std::string& error) -> std::unique_ptr<vtarget::PortDevice> {
      for (size_t i = 0; i < 3; ++i) {
        if (file == files[i]) return test::recordingOpener(logs[i])(file, options, error);
      }
      // A path that is not in the list, such as one split in the wrong place, fails the test here
      // and is refused as well.
      ADD_FAILURE() << "asked for " << file;
      return nullptr;
    });
  }

  std::string files[3] = {root.file("a.state"), root.file("b.state"), root.file("c.state")};
  std::shared_ptr<test::DeviceLog> logs[3] = {std::make_shared<test::DeviceLog>(),
                                              std::make_shared<test::DeviceLog>(),
                                              std::make_shared<test::DeviceLog>()};
};

TEST_F(ThreeVirtualPorts, EachStateFileIsADeviceOnItsOwnPortWithItsOptions) {
  // An entry with a number and a colon goes to that port alone, without the prefix; an entry with
  // neither goes to every port. LPT2 therefore gets "signature=0x5A,absent" and LPT3
  // "signature=0x5A,clock=3".
  setenv("KESTO_VIRTUAL_OPTIONS", "signature=0x5A,2:absent,3:clock=3", 1);
  ASSERT_TRUE(openDriver());
  EXPECT_EQ(parPortCount(), 3);
  const struct {
    uint16_t base;
    const char* options;
  } ports[] = {{0x378, "signature=0x5A"},
               {0x278, "signature=0x5A,absent"},
               {0x3BC, "signature=0x5A,clock=3"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(selectAndGetBaseAddress(static_cast<int>(i + 1)), ports[i].base);
    EXPECT_EQ(logs[i]->stateFile, files[i]);
    EXPECT_EQ(logs[i]->options, ports[i].options);
    EXPECT_FALSE(lockFree(files[i]));
  }
  // Each port's registers reach its own device only.
  for (size_t i = 0; i < 3; ++i) {
    logs[i]->status = static_cast<uint8_t>(0x10 + i);
    outRegister(ports[i].base, static_cast<uint8_t>(0x40 + i));
    outRegister(static_cast<uint16_t>(ports[i].base + 2), static_cast<uint8_t>(0x02 + i));
  }
  // All ports are written before any is read back, so a value that landed on a neighbour shows up
  // as a wrong byte or an extra entry. For LPT2, i is 1: status 0x11, data 0x41 and control 0x03.
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(inRegister(static_cast<uint16_t>(ports[i].base + 1)), 0x10 + i);
    EXPECT_EQ(inRegister(ports[i].base), 0x40 + i);
    ASSERT_EQ(logs[i]->writes.size(), 2u);
    EXPECT_EQ(logs[i]->writes[0].reg, 'D');
    EXPECT_EQ(logs[i]->writes[0].value, 0x40 + i);
    EXPECT_EQ(logs[i]->writes[1].reg, 'C');
    EXPECT_EQ(logs[i]->writes[1].value, 0x02 + i);
    EXPECT_EQ(logs[i]->statusReads.size(), 1u);
  }
  closeDriver();
  EXPECT_FALSE(driverOpen());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(logs[i]->closes, 1) << i;
    EXPECT_TRUE(lockFree(files[i])) << i;
  }
}

// A state file another process holds is left out as a held real port is; the others
// open at their own numbers, and a port left out has no address.
TEST_F(ThreeVirtualPorts, AStateFileHeldElsewhereLeavesOutItsPortAlone) {
  // A base of 0 marks a port that was left out. Numbers do not move up: with the first and third
  // files held, the count is still 3 and LPT2 keeps 0x278. Only when all three are held does the
  // opening fail, with no ports at all.
  const struct {
    std::vector<size_t> heldFiles;
    bool opens;
    std::vector<uint16_t> bases;  // LPT1 to LPT3
  } cases[] = {
      {{1}, true, {0x378, 0, 0x3BC}},
      {{0}, true, {0, 0x278, 0x3BC}},
      {{0, 2}, true, {0, 0x278, 0}},
      {{0, 1, 2}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heldFiles.size());
    // The locks last for one round. They go when the vector is destroyed, after closeDriver, so
    // the next round starts with its own files held and no others.
    std::vector<std::unique_ptr<vtarget::StateLock>> holders;
    std::string expected;
    for (size_t i : c.heldFiles) {
      std::string error;
      holders.push_back(vtarget::lockState(files[i], error));
      ASSERT_NE(holders.back(), nullptr) << error;
      expected += "kesto: LPT" + std::to_string(i + 1) + " left out: the virtual target " +
                  files[i] + " is in use by another process\n";
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(openDriver(), c.opens);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    ASSERT_EQ(parPortCount(), static_cast<int>(c.bases.size()));
    for (size_t n = 1; n <= c.bases.size(); ++n) {
      EXPECT_EQ(selectAndGetBaseAddress(static_cast<int>(n)), c.bases[n - 1]) << "LPT" << n;
    }
    // Each open port reaches its own device, and nothing reaches a held one.
    for (size_t i = 0; i < 3; ++i) {
      // The logs are not cleared between rounds, so the write is measured against the count just
      // before it.
      const size_t before = logs[i]->writes.size();
      outRegister(kVirtualBases[i], 0x40);
      // In the last case bases is empty, so the size is checked before the index is used.
      const bool open = i < c.bases.size() && c.bases[i] != 0;
      EXPECT_EQ(logs[i]->writes.size(), before + (open ? 1 : 0)) << "LPT" << i + 1;
    }
    closeDriver();
  }
}

TEST_F(ThreeVirtualPorts, AListThatCannotBeOpenedWholeHoldsNoPort) {
  const std::string a = files[0];
  const std::string b = files[1];
  // A list is accepted as a whole or not at all, even when its first entries are usable. A colon
  // at the end counts as one more, empty entry, so the third case lacks a file for LPT3. The
  // option case fails because it addresses port 3 while only two files are named.
  const struct {
    std::string target;
    const char* options;
    std::string message;  // part of the error
  } cases[] = {
      {a + ":" + b + ":" + files[2] + ":" + a, "", "names 4 state files"},
      {a + "::" + b, "", "no state file for the virtual LPT2"},
      {a + ":" + b + ":", "", "no state file for the virtual LPT3"},
      {a + ":" + a, "", "names " + a + " twice"},
      {a + ":" + b, "3:absent", "there is no virtual LPT3"},
      {a + ":" + b, "", "b.state: not a state file"},  // the second device refuses
  };
  // The refusal is in place in every round, but only the last case expects to see it; the others
  // look for the message about their list or option.
  logs[1]->openError = "b.state: not a state file";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    setenv("KESTO_VIRTUAL_TARGET", c.target.c_str(), 1);
    setenv("KESTO_VIRTUAL_OPTIONS", c.options, 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(openDriver());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
    EXPECT_FALSE(driverOpen());
    EXPECT_EQ(parPortCount(), 0);
    // Nothing of the list stays held: LPT1's file opens on its own at once.
    setenv("KESTO_VIRTUAL_TARGET", a.c_str(), 1);
    setenv("KESTO_VIRTUAL_OPTIONS", "", 1);
    EXPECT_TRUE(openDriver());
    closeDriver();
  }
}

TEST_F(ThreeVirtualPorts, EachPortTracesIntoItsOwnFileWhenOneIsNamedForEach) {
  const std::string traces[3] = {root.file("a.trace"), root.file("b.trace"), root.file("c.trace")};
  setenv("KESTO_VIRTUAL_TRACE", (traces[0] + ":" + traces[1] + ":" + traces[2]).c_str(), 1);
  ASSERT_TRUE(openDriver());
  const uint16_t bases[3] = {0x378, 0x278, 0x3BC};
  for (size_t i = 0; i < 3; ++i) outRegister(bases[i], static_cast<uint8_t>(0x40 + i));
  // 0x27A is 0x278 + 2, the control register of LPT2, so the second trace alone gets another line,
  // "W2" with "02".
  outRegister(0x27A, 0x02);
  closeDriver();
  const std::vector<std::vector<std::pair<std::string, std::string>>> expected = {
      {{"W0", "40"}}, {{"W0", "41"}, {"W2", "02"}}, {{"W0", "42"}}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(traces[i]);
    const std::vector<TraceLine> lines = traceLines(traces[i]);
    ASSERT_EQ(lines.size(), expected[i].size());
    for (size_t j = 0; j < lines.size(); ++j) {
      EXPECT_EQ(lines[j].access, expected[i][j].first);
      EXPECT_EQ(lines[j].value, expected[i][j].second);
    }
  }
}

TEST_F(ThreeVirtualPorts, ATraceListThatFitsNoPortsIsRefusedAndHoldsNoPort) {
  const std::string t = root.file("t.trace");
  // Two and four names do not match three ports. The third case does have three entries, so its
  // count fits and it is the empty middle one that is refused.
  const struct {
    std::string trace;
    const char* message;  // part of the error
  } cases[] = {
      {t + ":" + t, "names 2 trace files for 3 virtual ports"},
      {t + ":" + t + ":" + t + ":" + t, "names 4 trace files for 3 virtual ports"},
      {t + "::" + t, "no trace file for the virtual LPT2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    setenv("KESTO_VIRTUAL_TRACE", c.trace.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(openDriver());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
    EXPECT_EQ(parPortCount(), 0);
    for (const std::string& file : files) EXPECT_TRUE(lockFree(file));
  }
  // Each list starts with a usable name, yet the file was never created: the whole list has to be
  // checked before the first trace is opened.
  EXPECT_FALSE(std::filesystem::exists(t));
}

TEST_F(ThreeVirtualPorts, ADeviceThatCannotSaveKeepsOnlyItsOwnPort) {
  ASSERT_TRUE(openDriver());
  logs[1]->closeError = "b.state: No space left on device";
  testing::internal::CaptureStderr();
  closeDriver();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kesto: b.state: No space left on device\n");
  EXPECT_TRUE(driverOpen());
  EXPECT_TRUE(lockFree(files[0]));
  EXPECT_FALSE(lockFree(files[1]));
  EXPECT_TRUE(lockFree(files[2]));
  // Both ports get the same byte, but only LPT2 is still open to take it; the write to LPT1 is
  // dropped.
  outRegister(0x378, 0xC8);
  outRegister(0x278, 0xC8);
  EXPECT_TRUE(logs[0]->writes.empty());
  EXPECT_EQ(logs[1]->writes.size(), 1u);

  logs[1]->closeError.clear();
  closeDriver();
  EXPECT_FALSE(driverOpen());
  EXPECT_TRUE(lockFree(files[1]));
  // The second closeDriver reaches only the device that was still open, so LPT2 counts two
  // attempts and the others one each.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(logs[i]->closes, i == 1 ? 2 : 1) << i;
}

}  // namespace
}  // namespace kesto::portkit
