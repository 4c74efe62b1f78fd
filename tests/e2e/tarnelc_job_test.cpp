// tarnelc --job FILE against a virtual target: a station's settings from a TOML file,
// overridden by the command line, files beside the job file, and what is not a job
// refused before any device is touched.
#include <string>
#include <vector>

#include "tests/e2e/log_records.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"

namespace kesto::test {
namespace {

const std::string kTryHelp = "\nTry 'tarnelc --help'.\n";

class TarnelcJob : public TarnelcTest {
 protected:
  TarnelcJob() {
    writeFile("small.hex", hexText(kSmallProgram));
    writeFile("serial.txt", "1000\n");
  }
};

// The job programs its file with its serial number, lock bits and log; the command line
// overrides the job's lock bits.
TEST_F(TarnelcJob, ItsSettingsRunAndTheCommandLineOverridesThem) {
  writeFile("station.toml",
            "# LPT1 on the bench\n"
            "port = 1\n"
            "clock = 24\n"
            "file = \"small.hex\"\n"
            "serial = \"0x7FF0:4:le\"\n"
            "serial-file = \"serial.txt\"\n"
            "log = \"line.log\"\n"
            "write-protect = 3\n"
            "yes = true\n");
  const ProgramResult r = runProgram(command({"-p", "--job", "@station.toml"}));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(device().flash[0x7FF0], 0xE8);  // 1000, least significant byte first
  EXPECT_NE(r.out.find("Upper 2048 bytes write locked."), std::string::npos) << r.out;
  EXPECT_EQ(logRecords(path("line.log")).size(), 1u);

  // -W 0 on the command line wins over the job's 3; the next number is taken.
  const ProgramResult again = runProgram(command({"--job", "@station.toml", "-W", "0", "-p"}));
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(device().flash[0x7FF0], 0xE9);
  EXPECT_NE(again.out.find("Upper 0 bytes write locked."), std::string::npos) << again.out;
  EXPECT_EQ(logRecords(path("line.log")).size(), 2u);
}

TEST_F(TarnelcJob, WhatIsNoJobIsRefusedWithItsLineBeforeTheDevice) {
  const struct {
    const char* text;
    std::string err;
  } cases[] = {
      {"port = 1\nprot = 2\n", ": line 2: unknown key \"prot\""},
      {"clock = \"fast\"\n", ": line 1: --clock fast: the device clock is 3 to 24 MHz"},
      {"port = 7\n", ": line 1: --port 7: the port is 1 to 3 (LPT1 to LPT3)"},
      {"read-protect = 1\n", ": line 1: read-protect is true or false"},
      {"program = true\n", ": line 1: program is an action, which the command line gives"},
      {"[bench]\nport = 1\n", ": line 1: unknown key \"bench\""},
      {"port = = 1\n", ": line 1: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    writeFile("bad.toml", c.text);
    const ProgramResult r = runProgram(command({"-i", "--job", "@bad.toml"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("tarnelc: --job " + path("bad.toml") + c.err, 0), 0u) << r.err;
    EXPECT_FALSE(deviceExists());
  }
  const ProgramResult missing = runProgram(command({"-i", "--job", "@missing.toml"}));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--job " + path("missing.toml")), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace kesto::test
