// tarnelc --check against a virtual target: what a run would refuse is found and told
// with exit code 2, a run that would start passes with 0, and in either case no device
// is touched and no file is made or changed.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"

namespace kesto::test {
namespace {

const std::string kPassed = "Check passed: nothing refused, the device was not touched\n";

class TarnelcCheck : public TarnelcTest {
 protected:
  TarnelcCheck() {
    writeFile("small.hex", hexText(kSmallProgram));
    writeFile("garbage.hex", "this is not a HEX file\n");
    writeFile("serial.txt", "1000\n");
    writeFile("old.log", "");
  }
};

TEST_F(TarnelcCheck, FindsWhatTheRunWouldRefuseAndTouchesNothing) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string told;  // in standard output for a pass, else in standard error
  } cases[] = {
      {"a program that would start", {"-p", "@small.hex", "--log", "@new.log"}, 0, kPassed},
      {"an erase", {"-e", "--log", "@old.log"}, 0, kPassed},
      {"a read", {"-r", "@read.hex"}, 0, kPassed},
      {"serial numbers",
       {"-p", "@small.hex", "--serial", "0x7FF0:4:le", "--serial-file", "@serial.txt"},
       0,
       kPassed},
      {"a file that is no image", {"-p", "@garbage.hex"}, 2, "garbage.hex"},
      {"a missing file", {"-v", "@missing.hex"}, 2, "Unable to find the specified HEX-file."},
      {"a serial number that does not fit",
       {"-p", "@small.hex", "--serial", "0x7FF0:3:ascii", "--serial-file", "@serial.txt"},
       2,
       "does not fit in its 3 bytes"},
      {"a log in a missing folder",
       {"-p", "@small.hex", "--log", "@no/such.log"},
       2,
       "--log " + path("no/such.log") + ": cannot be opened for appending"},
      {"a port that is not there", {"-i", "-l", "2"}, 2, "LPT2: no port claimed there"},
  };
  // A device with a program on it, whose state file the check must leave as it is.
  vtarget::DeviceState state;
  state.flash = flashOf(kSmallProgram);
  saveDevice(state);
  const std::string before = deviceFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("--check");
    const ProgramResult r = runProgram(command(arguments));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.told), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(deviceFile(), before);
    EXPECT_FALSE(std::filesystem::exists(path("new.log")));
    EXPECT_FALSE(std::filesystem::exists(path("read.hex")));
    EXPECT_EQ(std::filesystem::file_size(path("old.log")), 0u);
  }
}

TEST_F(TarnelcCheck, GoesWithRunsOnADeviceOnly) {
  const ProgramResult r = runProgram(command({"--check", "-L"}));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "tarnelc: --check goes with a run on a device: -p, -e, -v, -r, -t or -i\n"
            "Try 'tarnelc --help'.\n");
}

}  // namespace
}  // namespace kesto::test
