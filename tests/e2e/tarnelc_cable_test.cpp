// tarnelc --cable: every action over the gpio cable on the virtual gpiochip gives the
// exit code, the lines and the device contents the same action gives over the parallel
// port; a gang of both kinds at once; and cables refused before any line is touched. A
// whole read and the flash test, long at tarnelc's 300 kHz, are compared at a faster
// bound in tests/run/cable_run_test.cpp.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/e2e/log_records.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"
#include "vtarget/lock_bits.h"

namespace kesto::test {
namespace {

struct ActionCase {
  const char* name;
  std::vector<std::string> arguments;
  bool startProgrammed;  // the device holds the small program before the run
  const char* options;   // for the virtual target, beside its fast clock
};

struct Outcome {
  int status = 0;
  std::vector<std::string> out;  // without the line that names the port or the cable
  vtarget::DeviceState device;
  std::string readFile;  // what -r wrote
  std::string serial;    // the serial file afterwards
};

class TarnelcCable : public TarnelcTest, public ::testing::WithParamInterface<ActionCase> {
 protected:
  Outcome runOver(const std::vector<std::string>& cable) {
    const ActionCase& c = GetParam();
    deviceOptions(c.options);
    vtarget::DeviceState state;
    state.flash = flashOf(c.startProgrammed ? kSmallProgram : Blocks{});
    std::string error;
    EXPECT_TRUE(vtarget::saveState(path("target.state"), state, false, error)) << error;
    writeFile("small.hex", hexText(kSmallProgram));
    writeFile("serial.txt", "1000\n");
    std::remove(path("read.hex").c_str());
    std::vector<std::string> arguments = cable;
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramResult run = runProgram(command(arguments));
    Outcome outcome;
    outcome.status = run.status;
    for (const std::string& line : linesOf(run.out)) {
      if (line.rfind("Port: ", 0) != 0 && line.rfind("Cable: ", 0) != 0) outcome.out.push_back(line);
    }
    outcome.device = device();
    std::ifstream read(path("read.hex"));
    outcome.readFile.assign(std::istreambuf_iterator<char>(read), {});
    std::ifstream serial(path("serial.txt"));
    outcome.serial.assign(std::istreambuf_iterator<char>(serial), {});
    return outcome;
  }
};

TEST_P(TarnelcCable, GpioGivesWhatTheParallelPortGives) {
  const Outcome lpt = runOver({"-l", "1"});
  const Outcome gpio = runOver({"--cable", "gpio"});
  EXPECT_EQ(gpio.status, lpt.status);
  EXPECT_EQ(gpio.out, lpt.out);
  EXPECT_EQ(gpio.device.flash, lpt.device.flash);
  EXPECT_EQ(gpio.device.lockBits, lpt.device.lockBits);
  EXPECT_EQ(gpio.readFile, lpt.readFile);
  EXPECT_EQ(gpio.serial, lpt.serial);
}

INSTANTIATE_TEST_SUITE_P(
    EveryAction, TarnelcCable,
    ::testing::Values(
        ActionCase{"Program", {"-p", "@small.hex"}, false, ""},
        ActionCase{"ProgramOnlyNoVerifyOfStuckBit", {"-p", "@small.hex"}, false, "stuck=0x81:0x04"},
        ActionCase{"VerifySame", {"-v", "@small.hex"}, true, ""},
        ActionCase{"VerifyOnErased", {"-v", "@small.hex"}, false, ""},
        ActionCase{"ReadOfALockedDevice", {"-r", "-y", "@read.hex"}, true, "signature=0x01"},
        ActionCase{"Erase", {"-e"}, true, ""},
        ActionCase{"LockBits", {"-p", "-R", "-W", "3", "@small.hex"}, false, ""},
        ActionCase{"DeviceInfo", {"-i"}, true, ""},
        ActionCase{"Serial",
                   {"-p", "@small.hex", "--serial", "0x7FF0:6:ascii", "--serial-file", "@serial.txt"},
                   false, ""},
        ActionCase{"NoDevice", {"-i"}, false, "absent"},
        ActionCase{"OutOfStepDevice", {"-p", "@small.hex"}, false, "desync=3"}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// A board on the parallel port and one on the gpio cable at once, each as its run left it.
TEST_F(TarnelcTest, AGangOfAParallelPortAndAGpioCable) {
  setenv("KESTO_VIRTUAL_TARGET", (path("target.state") + ":" + path("second.state")).c_str(), 1);
  writeFile("small.hex", hexText(kSmallProgram));
  const ProgramResult run = runProgram(command(
      {"--cable", "lpt:1", "--cable", "gpio:SCK=21,MOSI=20,MISO=19,RESET=16", "-p", "@small.hex"}));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> out = linesOf(run.out);
  ASSERT_GE(out.size(), 3u) << run.out;
  EXPECT_EQ(out[out.size() - 3], "LPT1: Operation completed successfully!");
  EXPECT_EQ(out[out.size() - 2],
            "gpio:SCK=21,MOSI=20,MISO=19,RESET=16: Operation completed successfully!");
  EXPECT_EQ(out.back(), "2 of 2 boards passed");
  EXPECT_EQ(device().flash, flashOf(kSmallProgram));
  vtarget::DeviceState second;
  std::string error;
  ASSERT_EQ(vtarget::loadState(path("second.state"), second, error), vtarget::LoadResult::loaded)
      << error;
  EXPECT_EQ(second.flash, flashOf(kSmallProgram));
}

// libgpiod is opened by the gpio cable only: a run on the parallel port never loads it,
// so tarnelc runs there on a machine without it.
TEST_F(TarnelcTest, TheParallelPortRunsWithoutLibgpiod) {
  setenv("LD_DEBUG", "libs", 1);
  const ProgramResult lpt = runProgram(command({"-i"}));
  unsetenv("KESTO_VIRTUAL_TARGET");  // the real gpio cable, on a machine without a gpiochip
  const ProgramResult gpio = runProgram(command({"--cable", "gpio:gpiochip7", "-i"}));
  unsetenv("LD_DEBUG");
  EXPECT_EQ(lpt.status, 0) << lpt.err;
  EXPECT_EQ(lpt.err.find("libgpiod"), std::string::npos);
  // The check itself sees the library when it is loaded.
  EXPECT_NE(gpio.err.find("libgpiod.so.2"), std::string::npos);
  EXPECT_EQ(gpio.status, 1);
}

// A board on the gpio cable is logged by its cable, with no port.
TEST_F(TarnelcTest, AGpioBoardsRecordNamesItsCable) {
  const ProgramResult run = runProgram(command({"--cable", "gpio", "-i", "--log", "@runs.log"}));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<nlohmann::ordered_json> records = logRecords(path("runs.log"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0]["port"].is_null());
  EXPECT_EQ(records[0]["cable"], "gpio");
  EXPECT_TRUE(records[0]["base"].is_null());
  EXPECT_EQ(records[0]["result"], "ok");
}

// A cable that cannot be had fails before any line is touched: the device saw nothing.
TEST_F(TarnelcTest, ACableThatCannotBeHadTouchesNoLine) {
  const struct {
    const char* options;
    const char* cable;
    int status;
    const char* err;
  } cases[] = {
      {"", "usb", 2, "tarnelc: --cable usb: unknown cable kind \"usb\": the cables are lpt, gpio"},
      {"", "gpio:SCK=9", 2, "gpio cable: line 9 is named for both SCK and MISO"},
      {"", "gpio:gpiochip3", 1, "Device Error!: gpiochip3: no such gpiochip"},
      {"gpio-chip=missing", "gpio", 1, "Device Error!: gpiochip0: no such gpiochip"},
      {"gpio-chip=denied", "gpio", 1, "permission denied; the user must be in the group gpio"},
      {"", "gpio:RESET=54", 1, "line 54 is past gpiochip0's 54 lines (0 to 53)"},
      {"", "gpio:RESET=NONE", 1, "gpiochip0 has no line named \"NONE\""},
      {"gpio-used=11:spi0", "gpio", 1, "Device Error!: line 11 of gpiochip0 is used by spi0"},
  };
  writeFile("small.hex", hexText(kSmallProgram));
  for (const auto& c : cases) {
    deviceOptions(c.options);
    std::remove(path("target.state").c_str());
    const ProgramResult run =
        runProgram(command({"--cable", c.cable, "-p", "@small.hex", "--log", "@runs.log"}));
    EXPECT_EQ(run.status, c.status) << c.cable << "\n" << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.cable << "\n" << run.err;
    EXPECT_EQ(run.out.find("Operation completed successfully!"), std::string::npos) << run.out;
    // Nothing reached the device: it was never written, so it is still erased.
    if (deviceExists()) {
      EXPECT_EQ(device().flash, flashOf(Blocks{})) << c.cable;
    }
  }
}

}  // namespace
}  // namespace kesto::test
