// tarnelc meeting other processes and signals: a port held by another program, Ctrl-C
// in the middle of programming, and a read whose HEX file cannot be written.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"

namespace kesto::test {
namespace {

const std::string kPort = "Port: LPT1 at 0x378";
const std::string kId = "Device ID:   01: Vantrel QM4870 (Rev 1)";

TEST_F(TarnelcTest, APortHeldByAnotherProcessFailsWithTheDriverMessage) {
  RunningProgram holder({KESTO_PORT_CLIENT, "hold"});
  ASSERT_EQ(holder.readLine(), "init 1");

  const ProgramResult r = runProgram(command({"-i"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Vantrel Parallel Port Driver Error: Unable to load the parallel port "
                       "driver"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(holder.finish().status, 0);
}

TEST_F(TarnelcTest, StopSignalsEndProgrammingAtTheNextStep) {
  // The whole flash: its programming lasts long enough to be caught in the middle.
  const Blocks whole = {{0x0000, std::vector<uint8_t>(0x8000, 0x5A)}};
  writeFile("whole.hex", hexText(whole));
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    vtarget::DeviceState zeros;
    zeros.flash.fill(0x00);
    saveDevice(zeros);
    RunningProgram program(command({"-p", "@whole.hex"}));
    std::string line;
    do {
      line = program.readErrorLine();
    } while (!line.empty() && line.find("Programming Memory.") == std::string::npos);
    ASSERT_NE(line.find("Programming Memory."), std::string::npos);
    ASSERT_EQ(::kill(program.pid(), signal), 0);

    const ProgramResult r = program.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(linesOf(r.out),
              (std::vector<std::string>{"Image: 32768 bytes, CRC-32 0xBFBAD03B", kPort, kId,
                                        "User aborted action!", "Device in unknown state."}));
    // Erased, then stopped between two pages: a run of whole pages programmed, the
    // rest erased, the last page among them; and the port released as the transaction
    // leaves it (the device saved its state).
    const vtarget::DeviceState device = this->device();
    size_t programmed = 0;
    while (programmed < device.flash.size() && device.flash[programmed] == 0x5A) ++programmed;
    EXPECT_EQ(programmed % vtarget::kPageSize, 0u);
    EXPECT_LT(programmed, device.flash.size());
    for (size_t a = programmed; a < device.flash.size(); ++a) {
      ASSERT_EQ(device.flash[a], 0xFF) << "address " << a;
    }
  }
}

TEST_F(TarnelcTest, AProgressReaderThatGoesAwayCostsTheOutputNotTheRun) {
  const Blocks pages = {{0x0000, std::vector<uint8_t>(0x2000, 0xA5)}};
  writeFile("pages.hex", hexText(pages));
  // head takes the first progress line and ends; the later ones meet a closed pipe.
  const ProgramResult r = runProgram(
      {"/bin/sh", "-c", "{ \"$0\" -p \"$1\" 2>&1 >\"$2\"; echo $? >\"$3\"; } | head -n 1", TARNELC,
       path("pages.hex"), path("stdout"), path("status")});
  EXPECT_EQ(r.out, "  0% Checking for device.\n");
  std::ifstream status(path("status"));
  int code = -1;
  status >> code;
  EXPECT_EQ(code, 0);
  std::ifstream out(path("stdout"));
  std::string last, line;
  while (std::getline(out, line)) last = line;
  EXPECT_EQ(last, "Operation completed successfully!");
  EXPECT_TRUE(device().flash == flashOf(pages));
}

TEST_F(TarnelcTest, AReadWhoseFileCannotBeWrittenFailsWithoutASuccessLine) {
  vtarget::DeviceState state;
  state.flash = flashOf(kSmallProgram);
  saveDevice(state);
  // The file size limit leaves room for the device's state file, not for a HEX file of
  // the whole device, so that writing fails after the read.
  const ProgramResult r =
      runProgram({"/bin/sh", "-c", "ulimit -f 80; trap '' XFSZ; exec \"$0\" \"$@\"", TARNELC, "-r",
                  path("out.hex")});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(linesOf(r.out),
            (std::vector<std::string>{kPort, kId, "Lock Status: No Read Lock, No boot write lock,",
                                      "             Upper 0 bytes write locked.",
                                      "Device read, but the HEX-file could not be written!"}));
  EXPECT_NE(r.err.find("Vantrel SPI Programmer Error: The hexfile \"" + path("out.hex") +
                       "\" could not be written completely!\n"),
            std::string::npos)
      << r.err;
  for (const auto& entry : std::filesystem::directory_iterator(path(""))) {
    EXPECT_NE(entry.path().filename().string().rfind("out.hex", 0), 0u) << entry.path();
  }
}

// The device information reads and writes nothing of the flash: the device's state is
// saved only when the port is released, and a file size limit below the state file's
// (the disk as good as full) makes that save fail. The driver then stays open, the
// device's state was not kept, and the run must not exit as a success.
TEST_F(TarnelcTest, ADriverThatCannotBeReleasedFailsTheRun) {
  vtarget::DeviceState state;
  state.flash = flashOf(kSmallProgram);
  saveDevice(state);
  const ProgramResult r = runProgram(
      {"/bin/sh", "-c", "ulimit -f 40; trap '' XFSZ; exec \"$0\" \"$@\"", TARNELC, "-i"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("\nDevice information successfully obtained!\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("cannot save virtual target state file \"" + path("target.state") +
                       "\": File too large"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Vantrel Parallel Port Driver Error: Unable to release the parallel port "
                       "driver!\nSystem might behave erratically.\n"),
            std::string::npos)
      << r.err;
  // The device as it was before the run: the session's statistics were not kept.
  EXPECT_TRUE(device().flash == flashOf(kSmallProgram));
  EXPECT_EQ(device().statistics.resets, 0u);
}

// tarnelc loads the library and the C and C++ runtimes, nothing else: what one feature
// needs (a cable's, a store's library) is opened when used, and what is compiled in
// (the job file's TOML reader) loads nothing.
TEST_F(TarnelcTest, NeedsOnlyTheLibraryAndTheRuntimes) {
  const ProgramResult dynamic = runProgram({KESTO_READELF, "-d", TARNELC});
  ASSERT_EQ(dynamic.status, 0) << dynamic.err;
  std::set<std::string> needed;
  std::istringstream lines(dynamic.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find("Shared library: [");
    if (start == std::string::npos) continue;
    const std::string name = line.substr(start + 17, line.find(']', start) - start - 17);
    // A sanitizer's build brings its runtimes.
    if (name.rfind("libasan", 0) != 0 && name.rfind("libubsan", 0) != 0 &&
        name.rfind("libtsan", 0) != 0) {
      needed.insert(name);
    }
  }
  const std::set<std::string> runtimes = {"libkesto.so.1", "libstdc++.so.6", "libm.so.6",
                                          "libgcc_s.so.1", "libc.so.6"};
  EXPECT_EQ(needed.count("libkesto.so.1"), 1u);
  for (const std::string& name : needed) EXPECT_EQ(runtimes.count(name), 1u) << name;
}

TEST_F(TarnelcTest, HelpAndVersionSayWhatTheyAre) {
  const ProgramResult help = runProgram(command({"--help"}));
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, runProgram(command({"-h"})).out);
  const std::string table =
      "Exit codes:\n"
      "  0  success\n"
      "  1  the device run failed (verify, no device, stopped, unknown error, port\n"
      "     held), or its output could not be written\n"
      "  2  bad command line or input file, a device of unknown kind without -F, or\n"
      "     this text could not be written; the device was not changed\n";
  EXPECT_NE(help.out.find(table), std::string::npos) << help.out;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  const ProgramResult version = runProgram(command({"--version"}));
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tarnelc ", 0), 0u) << version.out;
  EXPECT_FALSE(deviceExists());
}

}  // namespace
}  // namespace kesto::test
