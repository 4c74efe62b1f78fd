// build/bin/tarnel run as a user runs it: on its own X server or with no display, with
// a fresh virtual target and stores of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "programs/tarnel/usage_message.h"
#include "tests/e2e/hex_bytes.h"
#include "tests/e2e/run_program.h"
#include "tests/gui/xvfb_server.h"
#include "tests/support/bound_by_permissions.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

std::string example(const char* name) {
  return std::string(KESTO_EXAMPLES_DIR) + "/" + name;
}

class TarnelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KESTO_VIRTUAL_TARGET", target().c_str(), 1);
    unsetenv("KESTO_VIRTUAL_OPTIONS");
  }
  void TearDown() override { unsetenv("KESTO_VIRTUAL_TARGET"); }

  std::string target() const { return root_.file("target.state"); }
  std::string path(const std::string& name) const { return root_.file(name); }

  static ProgramResult tarnel(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KESTO_TARNEL);
    return runProgram(arguments);
  }
  static ProgramResult vtarget(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KESTO_VTARGET);
    return runProgram(arguments);
  }

  // A device holding the HEX file's bytes, erased elsewhere.
  void loadDevice(const std::string& hexFile) const {
    ASSERT_EQ(vtarget({"init", target()}).status, 0);
    ASSERT_EQ(vtarget({"load", target(), hexFile}).status, 0);
  }
  // The device's flash, through the target's own tool.
  Flash deviceFlash() const {
    const ProgramResult dump = vtarget({"dump", target()});
    EXPECT_EQ(dump.status, 0) << dump.err;
    const std::string file = root_.file("dump.hex");
    std::ofstream(file) << dump.out;
    return dataRecords(file);
  }
  // One "key: value" line of `vtarget show`.
  std::string shown(const std::string& key) const {
    std::istringstream lines(vtarget({"show", target()}).out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
    }
    return "(no " + key + ")";
  }

 private:
  TempRoot root_;
};

// The file's bytes where it has them, erased flash elsewhere.
Flash programmedFrom(const std::string& hexFile) {
  Flash expected = dataRecords(hexFile);
  for (auto& byte : expected) byte = byte.value_or(0xFF);
  return expected;
}

struct ProgramCase {
  const char* name;
  std::vector<std::string> options;
  const char* lockFlags;
};

class Programs : public TarnelTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(Programs, TheHexFileUnattendedAndVerifies) {
  const ProgramCase& c = GetParam();
  XvfbServer display;
  ASSERT_TRUE(display.running());
  std::vector<std::string> arguments = c.options;
  arguments.push_back(example("blink.hex"));
  const ProgramResult run = tarnel(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(deviceFlash(), programmedFrom(example("blink.hex")));
  EXPECT_EQ(shown("instructions.chip_erase"), "1");
  EXPECT_EQ(shown("lock_flags"), c.lockFlags);
}

const ProgramCase kProgramCases[] = {
    {"Plain", {"-p"}, "0x00"},
    {"ReadAndWriteProtected", {"-p", "-W", "3", "-R"}, "0x07"},
    {"SecondPortOnAOnePortMachineIsLpt1", {"-p", "-l", "2"}, "0x00"},
};

INSTANTIATE_TEST_SUITE_P(Tarnel, Programs, ::testing::ValuesIn(kProgramCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarnelTest, VerifyExitsOneOnlyWhenTheDeviceDiffers) {
  XvfbServer display;
  ASSERT_TRUE(display.running());
  loadDevice(example("blink.hex"));
  const ProgramResult same = tarnel({"-v", example("blink.hex")});
  EXPECT_EQ(same.status, 0) << same.err;
  const ProgramResult differs = tarnel({"-v", example("echo.hex")});
  EXPECT_EQ(differs.status, 1) << differs.err;
  EXPECT_EQ(deviceFlash(), programmedFrom(example("blink.hex"))) << "verify writes nothing";
}

// Presses key in the box with this caption once it is shown.
void answerBox(const char* caption, const char* key) {
  const ProgramResult answer = runProgram({KESTO_X_ANSWER, caption, key});
  EXPECT_EQ(answer.status, 0) << caption << ": " << answer.err;
}

TEST_F(TarnelTest, ReadWritesAHexFileEqualToTheDevice) {
  XvfbServer display;
  ASSERT_TRUE(display.running());
  loadDevice(example("echo.hex"));
  // The dialog takes only a file that is there, and asks before it overwrites one.
  const std::string out = path("read back.hex");
  std::ofstream(out) << "old\n";
  RunningProgram run({KESTO_TARNEL, "-r", out});
  answerBox("Input Error!", "Return");
  const ProgramResult end = run.finish();
  EXPECT_EQ(end.status, 0) << end.err;
  const Flash read = dataRecords(out);
  EXPECT_EQ(read, deviceFlash());
  EXPECT_EQ(read, programmedFrom(example("echo.hex")));
}

TEST_F(TarnelTest, UsageOnADisplayIsABoxThatWaitsForTheUser) {
  XvfbServer display;
  ASSERT_TRUE(display.running());
  RunningProgram run({KESTO_TARNEL, "-h"});
  answerBox("TARNEL.EXE Commandline Options", "Return");
  const ProgramResult end = run.finish();
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.err.find("TARNEL.EXE Commandline Options:"), std::string::npos) << end.err;
  EXPECT_FALSE(std::filesystem::exists(target())) << "the device was reached";
}

TEST_F(TarnelTest, UsageWithNoDisplayGoesToStderrAndTouchesNoPort) {
  forgetDisplay();
  const std::vector<std::string> commandLines[] = {
      {"-h"}, {"-g", example("blink.hex")}, {"-p", "-l"}, {"-x", "-p", example("blink.hex")}};
  for (const std::vector<std::string>& arguments : commandLines) {
    const ProgramResult run = tarnel(arguments);
    EXPECT_EQ(run.status, 1) << arguments[0];
    EXPECT_NE(
        run.err.find(std::string("TARNEL.EXE Commandline Options: ") + tarnel::usageText() + "\n"),
        std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(target())) << arguments[0] << ": the device was reached";
  }
}

TEST_F(TarnelTest, AnArgumentWithADoubleQuoteIsRefusedBeforeThePort) {
  forgetDisplay();
  const ProgramResult run = tarnel({"-p", "my\"board.hex"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("TARNEL.EXE Commandline Options: An argument cannot hold a double quote "
                         "(\"): my\"board.hex\n"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(target()));
}

// Started from the desktop menu, tarnel has no terminal: the refusal is a box.
TEST_F(TarnelTest, AnArgumentWithADoubleQuoteOnADisplayIsRefusedInABox) {
  XvfbServer display;
  ASSERT_TRUE(display.running());
  RunningProgram run({KESTO_TARNEL, "-p", "my\"board.hex"});
  answerBox("TARNEL.EXE Commandline Options", "Return");
  const ProgramResult end = run.finish();
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.err.find("double quote"), std::string::npos) << end.err;
  EXPECT_FALSE(std::filesystem::exists(target())) << "the device was reached";
}

TEST_F(TarnelTest, APortHeldByAnotherProcessEndsWithTheLibrarysMessageAndNoDialog) {
  forgetDisplay();
  RunningProgram holder({KESTO_PORT_CLIENT, "hold"});
  ASSERT_EQ(holder.readLine(), "init 1");
  const ProgramResult run = tarnel({"-p", example("blink.hex")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Vantrel Parallel Port Driver Error: Unable to load the parallel port "
                         "driver"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("no display"), std::string::npos) << "the dialog was called: " << run.err;
  EXPECT_EQ(holder.finish().status, 0);
}

// Started from the desktop menu, tarnel has no terminal: the library's driver error is
// a box that waits for the user, and only then does the program end with 1.
TEST_F(TarnelTest, ADriverThatCannotBeOpenedOnADisplayIsABoxAndExitsOne) {
  XvfbServer display;
  ASSERT_TRUE(display.running());
  setenv("KESTO_VIRTUAL_TARGET", "", 1);  // names no state file: no port can be opened
  RunningProgram run({KESTO_TARNEL, "-p", example("blink.hex")});
  answerBox("Vantrel Parallel Port Driver Error", "Return");
  const ProgramResult end = run.finish();
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.err.find("Unable to load the parallel port driver"), std::string::npos)
      << "the box went to stderr: " << end.err;
  EXPECT_EQ(end.err.find("no display"), std::string::npos) << "the dialog was called: " << end.err;
}

TEST_F(TarnelTest, ADriverFileThatCannotBeWrittenEndsTheProcessWithOneAndNoDialog) {
  forgetDisplay();
  std::filesystem::create_directories(path("system"));
  std::ofstream(path("system/drivers")) << "a file where the drivers folder goes\n";
  const ProgramResult run = tarnel({"-p", example("blink.hex")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("The required parallel port driver \""), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("no display"), std::string::npos) << "the dialog was called: " << run.err;
}

// With its home missing and no runtime folder, as a user whom file permissions bind, the
// dialog's run puts the driver in a private temporary folder and never makes the home.
TEST_F(TarnelTest, ProgramsWithAMissingHome) {
  XvfbServer display;
  ASSERT_TRUE(display.running());
  std::filesystem::create_directory(path("tmp"));
  std::vector<std::string> line = boundByPermissions(path(""));
  line.insert(line.end(), {"/usr/bin/env", "-u", "KESTO_ROOT", "-u", "XDG_DATA_HOME", "-u",
                           "XDG_CONFIG_HOME", "-u", "XDG_RUNTIME_DIR", "HOME=" + path("gone"),
                           "TMPDIR=" + path("tmp"), KESTO_TARNEL, "-p", example("blink.hex")});
  const ProgramResult run = runProgram(line);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(deviceFlash(), programmedFrom(example("blink.hex")));
  EXPECT_TRUE(std::filesystem::is_regular_file(
      path("tmp/kesto-" + std::to_string(boundUser()) + "/system/drivers/tvicport.sys")));
  EXPECT_FALSE(std::filesystem::exists(path("gone")));
}

// The dialog's three calls, and the platform's box and beep for the usage.
TEST(TarnelProgram, CallsNothingOfTheLibraryButItsThreeFunctionsAndTheBoxes) {
  const ProgramResult nm = runProgram({KESTO_NM, "-D", "--undefined-only", KESTO_TARNEL});
  ASSERT_EQ(nm.status, 0) << nm.err;
  std::set<std::string> used;
  std::istringstream lines(nm.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(line.find_last_of(' ') + 1);
    if (name.rfind("kesto", 0) == 0 || name.rfind("Mem8051", 0) == 0) used.insert(name);
  }
  EXPECT_EQ(used, (std::set<std::string>{"kestoInit", "kestoProgramDialog", "kestoRelease",
                                         "kestoMessageBox", "kestoMessageBeep"}));
}

}  // namespace
}  // namespace kesto::test
