// The doctor's look at the machine, one row of the table a machine: what it finds and
// the fix it gives for each problem, on a fake machine.
#include "portkit/machine_checks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "portkit/port_kit.h"
#include "tests/portkit/fake_machine.h"

namespace kesto::portkit {
namespace {

using test::FakeMachine;

// Bit numbers as in the kernel's capability masks. Through user() this one ends up as
// "0000000000020000" in the CapEff line.
constexpr uint64_t kCapSysRawio = uint64_t{1} << 17;
constexpr uint64_t kCapSysNice = uint64_t{1} << 23;

// A user alice (1000) in her own group and, when asked, lp (7); the kernel's modules.
void user(FakeMachine& m, uint32_t uid, const std::string& groups, uint64_t capabilities = 0) {
  // Sixteen hex digits, the width the kernel prints, and the closing zero fit easily.
  char caps[32];
  std::snprintf(caps, sizeof caps, "%016llx", static_cast<unsigned long long>(capabilities));
  // The four Uid columns are the real, effective, saved and file system ids, all the same here.
  // The Gid line stays at 1000 whatever the uid; only the Groups line follows the argument.
  m.contents["/proc/self/status"] = "Name:\ttest\nUid:\t" + std::to_string(uid) + "\t" +
                                    std::to_string(uid) + "\t" + std::to_string(uid) + "\t" +
                                    std::to_string(uid) + "\nGid:\t1000\t1000\t1000\t1000\n" +
                                    "Groups:\t" + groups + "\nCapEff:\t" + caps + "\n";
  // A limit of 0 gives no real-time priority, so without a capability the priority check ends in
  // its note. Calling user() again resets this file too.
  m.contents["/proc/self/limits"] =
      "Limit                     Soft Limit           Hard Limit           Units\n"
      "Max realtime priority     0                    0\n";
}

// Turns a comma-separated list into /proc/modules lines, one for each name. An empty list gives an
// empty file, which means that nothing is loaded, unlike a missing file, from which nothing can be
// told.
void modules(FakeMachine& m, const std::string& names) {
  std::string text;
  size_t start = 0;
  while (start < names.size()) {
    const size_t comma = names.find(',', start);
    // After the last comma find gives npos, and the length npos - start is then larger than what
    // is left, so substr takes the whole tail.
    text += names.substr(start, comma - start) + " 16384 0 - Live 0x0000000000000000\n";
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  m.contents["/proc/modules"] = text;
}

// A healthy machine: the modules loaded, one port at 0x378 given to group lp, alice in lp.
void healthy(FakeMachine& m) {
  modules(m, "ppdev,parport_pc,parport");
  // 888 is 0x378. The members left out keep their defaults: mode 0660, group 7 and nobody
  // registered on the port.
  m.ports = {{0, "888\t1912\n"}};
  // Group 7 is what lets alice open the device file; rows that take it away pass "1000" alone.
  user(m, 1000, "7 1000");
  m.contents["/etc/passwd"] = "root:x:0:0::/root:/bin/sh\nalice:x:1000:1000::/home/alice:/bin/sh\n";
  // The lp line names no members although the process is in lp. What the login has and what the
  // file says are set apart on purpose, since one row needs them to differ.
  m.contents["/etc/group"] = "root:x:0:\nlp:x:7:\nalice:x:1000:\n";
}

struct Expected {
  Check check;
  Severity severity;
  const char* text;  // part of it
  const char* fix;   // all of it
};

// setup changes a machine that healthy() has already filled, so a row states only what differs
// from it.
struct Row {
  const char* name;
  void (*setup)(FakeMachine&);
  // Every problem found, and whatever else the row looks for.
  std::vector<Expected> expected;
};

// The number of problems is compared as well, so a new row must list each problem its machine
// causes. Findings that are ok or notes may be left out.
const Row kRows[] = {
    {"a healthy machine",
     [](FakeMachine&) {},
     {{Check::modules, Severity::ok, "ppdev is loaded", ""},
      {Check::ports, Severity::ok, "parport0 (base 0x378): modes PCSPP,TRISTATE,COMPAT,EPP,ECP", ""},
      {Check::deviceFiles, Severity::ok,
       "/dev/parport0 (crw-rw---- root:lp): this user may open it, through group lp", ""},
      {Check::holders, Severity::ok, "parport0 (base 0x378) is free", ""},
      {Check::priority, Severity::note, "normal priority", ""}}},
    {"no modules at all",
     [](FakeMachine& m) {
       // The folder and the ports go together with the modules. This gives four problems: one for
       // each of the three modules and one for the empty port list.
       modules(m, "");
       m.ports.clear();
       m.parportFolder = false;
     },
     {{Check::modules, Severity::problem, "parport is not loaded", "sudo modprobe parport_pc"},
      {Check::modules, Severity::problem, "parport_pc is not loaded", "sudo modprobe parport_pc"},
      {Check::modules, Severity::problem, "ppdev is not loaded",
       "sudo modprobe ppdev && echo ppdev | sudo tee /etc/modules-load.d/ppdev.conf"},
      {Check::ports, Severity::problem, "the kernel lists no parallel port",
       "sudo modprobe parport_pc"}}},
    {"parport_pc loaded, no port on the machine",
     [](FakeMachine& m) { m.ports.clear(); },
     {{Check::ports, Severity::problem, "the machine has none, or its firmware set-up turned it off",
       ""}}},
    {"built into the kernel: only in /sys/module",
     [](FakeMachine& m) {
       // Modules built into the kernel are not in /proc/modules. With the file gone, /sys/module
       // is the only place left that names ppdev.
       m.contents.erase("/proc/modules");
       m.folders["/sys/module"] = {"parport", "parport_pc", "ppdev"};
     },
     {{Check::modules, Severity::ok, "ppdev is loaded", ""}}},
    {"modules cannot be told",
     [](FakeMachine& m) { m.contents.erase("/proc/modules"); },
     {{Check::modules, Severity::note, "cannot tell which kernel modules are loaded", ""}}},
    {"no ppdev, no rights for direct I/O",
     [](FakeMachine& m) {
       // Without ppdev there is no device file either, hence the ENOENT. Group lp is then of no
       // use to alice, and direct I/O is judged by her capabilities, which are none.
       modules(m, "parport_pc,parport");
       m.openErrors["/dev/parport0"] = ENOENT;
     },
     {{Check::modules, Severity::problem, "ppdev is not loaded",
       "sudo modprobe ppdev && echo ppdev | sudo tee /etc/modules-load.d/ppdev.conf"},
      {Check::directIo, Severity::problem, "needs root or CAP_SYS_RAWIO", "sudo modprobe ppdev"}}},
    {"no ppdev, but CAP_SYS_RAWIO",
     [](FakeMachine& m) {
       modules(m, "parport_pc,parport");
       m.openErrors["/dev/parport0"] = ENOENT;
       // Replaces the status file from healthy(): no group lp, but the one capability that direct
       // I/O needs.
       user(m, 1000, "1000", kCapSysRawio);
     },
     {{Check::modules, Severity::problem, "ppdev is not loaded",
       "sudo modprobe ppdev && echo ppdev | sudo tee /etc/modules-load.d/ppdev.conf"},
      {Check::directIo, Severity::ok, "may drive the ports directly (CAP_SYS_RAWIO)", ""}}},
    {"ppdev loaded, device file missing",
     [](FakeMachine& m) { m.openErrors["/dev/parport0"] = ENOENT; },
     {{Check::deviceFiles, Severity::problem, "/dev/parport0 is missing, although ppdev is loaded",
       "sudo udevadm trigger --subsystem-match=ppdev"}}},
    {"a port without PCSPP",
     [](FakeMachine& m) { m.port(0)->modes = "COMPAT,ECP\n"; },
     {{Check::ports, Severity::problem, "its modes (COMPAT,ECP) lack PCSPP", ""}}},
    {"a port without a base address",
     [](FakeMachine& m) { m.port(0)->baseAddr = "0\t0\n"; },
     {{Check::ports, Severity::problem, "parport0 has no usable base address", ""}}},
    {"the device file root's alone: no udev rule",
     [](FakeMachine& m) {
       // Mode and group change together. Group root with no group bits means that joining a group
       // cannot help, so the fix goes to the udev rules and not to adduser.
       m.port(0)->deviceMode = 0600;
       m.port(0)->deviceGroup = 0;
     },
     {{Check::deviceFiles, Severity::problem,
       "/dev/parport0 (crw------- root:root): no group may open it",
       "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=ppdev"}}},
    {"not in group lp",
     [](FakeMachine& m) { user(m, 1000, "1000"); },
     {{Check::deviceFiles, Severity::problem, "this user is not in group lp (add yourself to lp",
       "sudo adduser alice lp"}}},
    {"in lp since this login",
     [](FakeMachine& m) {
       // The process lacks group 7 while /etc/group already lists alice in lp. Groups are taken on
       // at login, so the fix is a new login or newgrp, not adduser.
       user(m, 1000, "1000");
       m.contents["/etc/group"] = "root:x:0:\nlp:x:7:bob,alice\nalice:x:1000:\n";
     },
     {{Check::deviceFiles, Severity::problem,
       "alice is in group lp, but this login is not yet: log out and in again", "newgrp lp"}}},
    {"root",
     [](FakeMachine& m) {
       // The same closed device file that is a problem for alice is fine for uid 0. The full
       // capability mask also covers real-time priority.
       user(m, 0, "0", ~uint64_t{0});
       m.port(0)->deviceMode = 0600;
       m.port(0)->deviceGroup = 0;
     },
     {{Check::deviceFiles, Severity::ok, "this user may open it, as root", ""},
      {Check::priority, Severity::ok, "may take real-time priority", ""}}},
    {"real-time priority through CAP_SYS_NICE",
     [](FakeMachine& m) { user(m, 1000, "7 1000", kCapSysNice); },
     {{Check::priority, Severity::ok, "may take real-time priority", ""}}},
    {"real-time priority through an unlimited RLIMIT_RTPRIO",
     [](FakeMachine& m) {
       // Overwrites the limits that healthy() wrote. The user has no capabilities here, so the
       // limit alone must lead to the ok finding.
       m.contents["/proc/self/limits"] =
           "Limit                     Soft Limit           Hard Limit           Units\n"
           "Max realtime priority     unlimited            unlimited\n";
     },
     {{Check::priority, Severity::ok, "may take real-time priority", ""}}},
    {"the printer driver on the port",
     [](FakeMachine& m) {
       // The loaded lp module by itself is a note. It becomes a problem under holders because it
       // is also registered on the port and active there.
       modules(m, "lp,ppdev,parport_pc,parport");
       m.port(0)->registered = {"lp"};
       m.port(0)->active = "lp\n";
     },
     {{Check::modules, Severity::note, "the printer driver lp is loaded", "sudo modprobe -r lp"},
      {Check::holders, Severity::problem, "parport0 (base 0x378) is taken by the printer driver lp",
       "sudo modprobe -r lp"}}},
    {"another program with the device file open",
     [](FakeMachine& m) { m.port(0)->registered = {"ppdev0"}; },
     {{Check::holders, Severity::problem,
       "is in use by another program, through /dev/parport0 (ppdev0)",
       "fuser -v /dev/parport0"}}},
    {"another kernel driver on the port",
     [](FakeMachine& m) { m.port(0)->registered = {"plip"}; },
     {{Check::holders, Severity::problem, "is in use by the kernel driver plip",
       "sudo modprobe -r plip"}}},
};

class MachineChecks : public testing::Test {
 protected:
  void SetUp() override {
    // The checks report these variables, so values from the developer's own shell would add
    // findings to the tests.
    for (const char* v : {"KESTO_VIRTUAL_TARGET", "KESTO_VIRTUAL_OPTIONS", "KESTO_VIRTUAL_TRACE"}) {
      unsetenv(v);
    }
    createState();
  }
  void TearDown() override { closeDriver(); }

  // Gathers what checkMachine hands to its callback, in the order it comes; the order test relies
  // on that.
  static std::vector<Finding> findings() {
    std::vector<Finding> found;
    checkMachine([&](const Finding& f) { found.push_back(f); });
    return found;
  }
};

// One line for each finding, as "check/severity text [fix]", with the enum values as numbers. Used
// only to explain a failed expectation.
std::string describe(const std::vector<Finding>& found) {
  std::string text;
  for (const Finding& f : found) {
    text += std::to_string(static_cast<int>(f.check)) + "/" +
            std::to_string(static_cast<int>(f.severity)) + " " + f.text + " [" + f.fix + "]\n";
  }
  return text;
}

TEST_F(MachineChecks, EachMachineGivesItsFindingsAndFixes) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // A new machine for each row, so no change made by one setup reaches the next.
    FakeMachine m;
    healthy(m);
    row.setup(m);
    const std::vector<Finding> found = findings();
    for (const Expected& e : row.expected) {
      bool seen = false;
      for (const Finding& f : found) {
        // All four parts must match in the same finding; a right text with the wrong fix does not
        // count.
        seen = seen || (f.check == e.check && f.severity == e.severity &&
                        f.text.find(e.text) != std::string::npos && f.fix == e.fix);
      }
      EXPECT_TRUE(seen) << e.text << "\nfound:\n" << describe(found);
    }
    // The loop above finds only what is missing. Comparing the counts also catches a problem the
    // row does not list.
    int problems = 0;
    int expectedProblems = 0;
    for (const Finding& f : found) problems += f.severity == Severity::problem ? 1 : 0;
    for (const Expected& e : row.expected) {
      expectedProblems += e.severity == Severity::problem ? 1 : 0;
    }
    EXPECT_EQ(problems, expectedProblems) << describe(found);
    // The checks only look: nothing is opened, claimed or written.
    EXPECT_TRUE(m.openFds.empty());
    EXPECT_TRUE(m.claimed.empty());
  }
}

TEST_F(MachineChecks, TheChecksRunInTheirOrder) {
  FakeMachine m;
  healthy(m);
  const std::vector<Finding> found = findings();
  ASSERT_FALSE(found.empty());
  for (size_t i = 1; i < found.size(); ++i) {
    // Equal neighbours are allowed because one check may give several findings. The order meant is
    // that of the enumerators of Check.
    EXPECT_LE(static_cast<int>(found[i - 1].check), static_cast<int>(found[i].check))
        << describe(found);
  }
}

TEST_F(MachineChecks, APortThisProcessHoldsIsHeldHereNotByAnotherProgram) {
  FakeMachine m;
  healthy(m);
  m.port(0)->registered = {"ppdev0"};  // this process's claim
  // The same registration is a problem in the table above, where the driver is closed. Opening it
  // here is what makes ppdev0 this process's own.
  ASSERT_TRUE(openDriver());
  const std::vector<Finding> found = findings();
  bool held = false;
  for (const Finding& f : found) {
    EXPECT_NE(f.severity, Severity::problem) << f.text;
    held = held || f.text == "parport0 (base 0x378) is held by this process";
  }
  EXPECT_TRUE(held) << describe(found);
}

TEST_F(MachineChecks, TheVirtualTargetsVariablesAreNotedWithTheirFix) {
  FakeMachine m;
  healthy(m);
  setenv("KESTO_VIRTUAL_TARGET", "/tmp/board.state", 1);
  setenv("KESTO_VIRTUAL_OPTIONS", "absent", 1);
  const std::vector<Finding> found = findings();
  // Unset before anything is checked, so that a failed assertion, which leaves the test early,
  // cannot pass the variables on to later tests.
  unsetenv("KESTO_VIRTUAL_TARGET");
  unsetenv("KESTO_VIRTUAL_OPTIONS");
  std::vector<std::string> notes;
  for (const Finding& f : found) {
    if (f.check == Check::virtualTarget) {
      EXPECT_EQ(f.severity, Severity::note);
      notes.push_back(f.text + " [" + f.fix + "]");
    }
  }
  // Stops here when the number is wrong, since the lines below index notes. The third variable
  // stays unset and must give no note.
  ASSERT_EQ(notes.size(), 2u) << describe(found);
  // rfind with position 0 can match only at the start, so this checks how the note begins.
  EXPECT_EQ(notes[0].rfind("KESTO_VIRTUAL_TARGET is set (/tmp/board.state): ", 0), 0u);
  EXPECT_NE(notes[0].find("[unset KESTO_VIRTUAL_TARGET]"), std::string::npos);
  EXPECT_EQ(notes[1].rfind("KESTO_VIRTUAL_OPTIONS is set (absent): ", 0), 0u);
}

}  // namespace
}  // namespace kesto::portkit
