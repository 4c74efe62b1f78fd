// tarnelc whose standard output cannot take what it writes: /dev/full, or a file past
// the file size limit as a full disk refuses it. The run may have done its work; what
// it said about it is lost, and the exit status must tell.
#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"

namespace kesto::test {
namespace {

struct LostOutputCase {
  std::vector<std::string> arguments;
  int status;
};

// Each with its output lost: the device's runs give 1, the help and the version 2,
// as nothing was done with the device.
const LostOutputCase kLostOutputCases[] = {
    {{"-i"}, 1},     {{"-L"}, 1},        {{"-q", "-i"}, 1}, {{"-p", "@small.hex"}, 1},
    {{"--help"}, 2}, {{"--version"}, 2},
};

class TarnelcOutputTest : public TarnelcTest {
 protected:
  TarnelcOutputTest() { writeFile("small.hex", hexText(kSmallProgram)); }
  // tarnelc with its standard output sent by the shell redirection given.
  ProgramResult runInto(const std::string& redirection, const std::vector<std::string>& arguments,
                        const std::string& setUp = "") {
    std::vector<std::string> shell = {"/bin/sh", "-c", setUp + "exec \"$0\" \"$@\" " + redirection};
    for (const std::string& argument : command(arguments)) shell.push_back(argument);
    return runProgram(shell);
  }
};

TEST_F(TarnelcOutputTest, OutputToAFullDeviceFailsWithTheReason) {
  for (const LostOutputCase& c : kLostOutputCases) {
    const ProgramResult r = runInto(">/dev/full", c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments[0] << ": " << r.err;
    EXPECT_NE(r.err.find("tarnelc: cannot write standard output: No space left on device\n"),
              std::string::npos)
        << c.arguments[0] << ": " << r.err;
  }
  // The program was run all the same.
  EXPECT_TRUE(device().flash == flashOf(kSmallProgram));
}

// The file is already past the limit: every write to its end fails, the state file
// (written from its start) stays below it.
TEST_F(TarnelcOutputTest, OutputToAFileThatTakesNoMoreFailsWithTheReason) {
  const std::string full(90000, '#');
  for (const LostOutputCase& c : kLostOutputCases) {
    writeFile("out.txt", full);
    const ProgramResult r =
        runInto(">>\"" + path("out.txt") + "\"", c.arguments, "ulimit -f 80; trap '' XFSZ; ");
    EXPECT_EQ(r.status, c.status) << c.arguments[0] << ": " << r.err;
    EXPECT_NE(r.err.find("tarnelc: cannot write standard output: File too large\n"),
              std::string::npos)
        << c.arguments[0] << ": " << r.err;
  }
}

TEST_F(TarnelcOutputTest, OutputThatArrivesGivesTheRunsOwnStatus) {
  for (const LostOutputCase& c : kLostOutputCases) {
    const ProgramResult r = runInto(">\"" + path("out.txt") + "\"", c.arguments);
    EXPECT_EQ(r.status, 0) << c.arguments[0] << ": " << r.err;
    EXPECT_EQ(r.err.find("cannot write standard output"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace kesto::test
