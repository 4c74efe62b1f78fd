// tarnelc's help for a real bench: the cable's table, the doctor and ports named by
// their base address, against the virtual target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"

namespace kesto::test {
namespace {

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each cable's table: its signals on the pins of its own connector.
TEST_F(TarnelcTest, PinoutPrintsTheCablesLines) {
  const struct {
    std::vector<std::string> cable;
    std::vector<const char*> rows;
  } cases[] = {
      {{}, {"SCK    6  ", "MOSI   7  ", "MISO   12 ", "RESET  8  "}},
      {{"--cable", "gpio"}, {"SCK    GPIO11  23 ", "MISO   GPIO9   21 ", "RESET  GPIO25  22 "}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.cable;
    args.push_back("--pinout");
    SCOPED_TRACE(args.front());
    const ProgramResult r = runProgram(command(args));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = linesOf(r.out);
    for (const char* signal : c.rows) {
      EXPECT_TRUE(std::any_of(out.begin(), out.end(),
                              [&](const std::string& line) { return line.rfind(signal, 0) == 0; }))
          << signal << "\n"
          << r.out;
    }
  }
  EXPECT_FALSE(deviceExists());
}

TEST_F(TarnelcTest, DoctorTellsTheLinesPictureAndExitsZeroOnlyWhenADeviceAnswered) {
  const struct {
    const char* options;
    int status;
    const char* line;
  } cases[] = {
      {"", 0,
       "ok      LPT1 (0x378): the device answered programming enable with its echo: cable "
       "and device are ready"},
      {"miso=1", 1,
       "problem LPT1 (0x378): no answer, MISO always 1: the target has no power, or the cable "
       "is not on the target"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    deviceOptions(c.options);
    const ProgramResult r = runProgram(command({"--doctor", "-q"}));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(hasLine(linesOf(r.out), c.line)) << r.out;
  }
}

// The FTDI cable's doctor through tarnelc: the virtual adapter's line check, and on this
// machine without the virtual target no adapter and what to check.
TEST_F(TarnelcTest, DoctorOverAnFtdiAdapterListsItAndChecksItsLines) {
  const struct {
    const char* options;
    bool virtualTarget;
    int status;
    const char* line;
  } cases[] = {
      {"", true, 0, "ok      0403:6014 serial VIRT1: \"Virtual FT232H\""},
      {"", true, 0,
       "ok      ftdi 0403:6014 VIRT1 (SCK AD0, MOSI AD1, MISO AD2, RESET AD4): the device "
       "answered programming enable with its echo: cable and device are ready"},
      {"miso=1", true, 1,
       "problem ftdi 0403:6014 VIRT1 (SCK AD0, MOSI AD1, MISO AD2, RESET AD4): no answer, MISO "
       "always 1: the target has no power, or the cable is not on the target"},
      {"", false, 1, "problem no FTDI adapter: no line check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    deviceOptions(c.options);
    if (!c.virtualTarget) unsetenv("KESTO_VIRTUAL_TARGET");
    const ProgramResult r = runProgram(command({"--doctor", "-q", "--cable", "ftdi"}));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(hasLine(linesOf(r.out), c.line)) << r.out;
  }
}

// A -P that names no port is a problem of its own, never the check of another port.
TEST_F(TarnelcTest, DoctorOnAPortThatIsNotThereNamesTheValueAndFails) {
  deviceOptions("");
  for (const char* named : {"0x278", "/dev/parport7", "nonsense"}) {
    SCOPED_TRACE(named);
    const ProgramResult r = runProgram(command({"--doctor", "-q", "-P", named}));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(std::string("tarnelc: -P ") + named +
                         ": no port claimed there (tarnelc -L lists them)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("LPT1"), std::string::npos) << r.out;
  }
}

TEST_F(TarnelcTest, APortNamedByItsBaseAddressIsTheOneRunOn) {
  setenv("KESTO_VIRTUAL_TARGET", (path("a.state") + ":" + path("b.state")).c_str(), 1);
  deviceOptions("");
  const ProgramResult two = runProgram(command({"-i", "-P", "0x278"}));
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_TRUE(hasLine(linesOf(two.out), "Port: LPT2 at 0x278")) << two.out;

  const ProgramResult none = runProgram(command({"-i", "-P", "0xD010"}));
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("tarnelc: -P 0xD010: no port claimed there"), std::string::npos)
      << none.err;

  const ProgramResult both = runProgram(command({"-i", "-P", "0x278", "-l", "1"}));
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("-P and -l both name the port"), std::string::npos) << both.err;
}

}  // namespace
}  // namespace kesto::test
