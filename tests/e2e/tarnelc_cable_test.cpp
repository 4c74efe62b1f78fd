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

TEST_P(TarnelcCable, FtdiGivesWhatTheParallelPortGives) {
  const Outcome lpt = runOver({"-l", "1"});
  const Outcome ftdi = runOver({"--cable", "ftdi"});
  EXPECT_EQ(ftdi.status, lpt.status);
  EXPECT_EQ(ftdi.out, lpt.out);
  EXPECT_EQ(ftdi.device.flash, lpt.device.flash);
  EXPECT_EQ(ftdi.device.lockBits, lpt.device.lockBits);
  EXPECT_EQ(ftdi.readFile, lpt.readFile);
  EXPECT_EQ(ftdi.serial, lpt.serial);
  // The device saw no phase too short, no early read, no instruction while busy.
  for (size_t v = 0; v < vtarget::kViolationKinds; ++v) {
    EXPECT_EQ(ftdi.device.statistics.violations[v], 0u) << vtarget::kViolationNames[v];
  }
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

// Two boards on one gpio header, on two line sets of its chip, programmed at once; the
// board on the line set no cable names is not touched.
TEST_F(TarnelcTest, AGangOfTwoBoardsOnOneGpioHeader) {
  setenv("KESTO_VIRTUAL_TARGET",
         (path("target.state") + ":" + path("second.state") + ":" + path("third.state")).c_str(), 1);
  writeFile("small.hex", hexText(kSmallProgram));
  const ProgramResult run = runProgram(command(
      {"--cable", "gpio", "--cable", "gpio:SCK=21,MOSI=20,MISO=19,RESET=16", "-p", "@small.hex"}));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> out = linesOf(run.out);
  for (const std::string& line : {std::string("gpio: Operation completed successfully!"),
                                  std::string("gpio:SCK=21,MOSI=20,MISO=19,RESET=16: Operation "
                                              "completed successfully!"),
                                  std::string("2 of 2 boards passed")}) {
    EXPECT_NE(std::find(out.begin(), out.end(), line), out.end()) << line << "\n" << run.out;
  }
  for (const char* state : {"target.state", "second.state"}) {
    vtarget::DeviceState device;
    std::string error;
    ASSERT_EQ(vtarget::loadState(path(state), device, error), vtarget::LoadResult::loaded)
        << state << ": " << error;
    EXPECT_EQ(device.flash, flashOf(kSmallProgram)) << state;
    for (size_t v = 0; v < vtarget::kViolationKinds; ++v) {
      EXPECT_EQ(device.statistics.violations[v], 0u) << state << " " << vtarget::kViolationNames[v];
    }
  }
  vtarget::DeviceState third;
  std::string error;
  ASSERT_EQ(vtarget::loadState(path("third.state"), third, error), vtarget::LoadResult::loaded)
      << error;
  EXPECT_EQ(third.statistics.count(vtarget::InstructionKind::programmingEnable), 0u);
  EXPECT_NE(third.flash, flashOf(kSmallProgram));
}

// Two FTDI adapters picked by serial number in one gang, each board as its run left it;
// without a serial number the two are listed and refused.
TEST_F(TarnelcTest, AGangOfTwoFtdiAdaptersBySerialNumber) {
  setenv("KESTO_VIRTUAL_TARGET", (path("target.state") + ":" + path("second.state")).c_str(), 1);
  writeFile("small.hex", hexText(kSmallProgram));
  const ProgramResult both = runProgram(command(
      {"--cable", "ftdi:serial=VIRT1", "--cable", "ftdi:serial=VIRT2", "-p", "@small.hex"}));
  EXPECT_EQ(both.status, 0) << both.err;
  const std::vector<std::string> out = linesOf(both.out);
  ASSERT_GE(out.size(), 3u) << both.out;
  EXPECT_EQ(out[out.size() - 3], "ftdi:serial=VIRT1: Operation completed successfully!");
  EXPECT_EQ(out[out.size() - 2], "ftdi:serial=VIRT2: Operation completed successfully!");
  EXPECT_EQ(out.back(), "2 of 2 boards passed");
  vtarget::DeviceState second;
  std::string error;
  ASSERT_EQ(vtarget::loadState(path("second.state"), second, error), vtarget::LoadResult::loaded)
      << error;
  EXPECT_EQ(second.flash, flashOf(kSmallProgram));
  EXPECT_EQ(device().flash, flashOf(kSmallProgram));

  const ProgramResult unnamed = runProgram(command({"--cable", "ftdi", "-i"}));
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_NE(unnamed.err.find("2 FTDI adapters 0403:6014 found (VIRT1, VIRT2); name one with "
                             "serial=S in --cable"),
            std::string::npos)
      << unnamed.err;
}

// An adapter pulled out in the middle of programming: the board is not called good and
// its serial number goes back.
TEST_F(TarnelcTest, AnFtdiAdapterPulledOutMidRunFailsTheBoard) {
  deviceOptions("usb-unplug=60");
  writeFile("small.hex", hexText(kSmallProgram));
  writeFile("serial.txt", "1000\n");
  const ProgramResult run = runProgram(
      command({"--cable", "ftdi", "-p", "@small.hex", "--serial", "0x7FF0:6:ascii",
               "--serial-file", "@serial.txt"}));
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.out.find("Operation completed successfully!"), std::string::npos) << run.out;
  std::ifstream serial(path("serial.txt"));
  std::string left((std::istreambuf_iterator<char>(serial)), {});
  EXPECT_EQ(left, "1000\n") << "the number went back";
}

// --spi-hz above the programs' bound: only on the FTDI cable and within an eighth of the
// device clock; refused before the device otherwise. At 3 MHz from a 24 MHz device the
// device saw no phase too short and no clock above the bound.
TEST_F(TarnelcTest, AFasterSpiClockOnlyWhereTheCableAndTheDeviceAllowIt) {
  writeFile("small.hex", hexText(kSmallProgram));
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* err;
  } refused[] = {
      {{"--spi-hz", "3000000", "-c", "24"},
       2,
       "The SPI clock 3000000 Hz is above what the lpt cable can clock (300000 Hz)."},
      {{"--cable", "gpio", "--spi-hz", "400000", "-c", "24"},
       2,
       "The SPI clock 400000 Hz is above what the gpio cable can clock (300000 Hz)."},
      {{"--cable", "ftdi", "--spi-hz", "3000000"},
       2,
       "The SPI clock 3000000 Hz is above an eighth of the device clock 14.7456 MHz (1843200 Hz)."},
      {{"--cable", "ftdi", "--spi-hz", "30000001"}, 2, "the SPI clock is 1 to 30000000 Hz"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-p", "@small.hex"});
    const ProgramResult run = runProgram(command(arguments));
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_FALSE(deviceExists() && device().flash == flashOf(kSmallProgram));
  }
  const ProgramResult fast = runProgram(
      command({"--cable", "ftdi", "--spi-hz", "3000000", "-c", "24", "-p", "@small.hex"}));
  EXPECT_EQ(fast.status, 0) << fast.err;
  const vtarget::DeviceState state = device();
  EXPECT_EQ(state.flash, flashOf(kSmallProgram));
  for (size_t v = 0; v < vtarget::kViolationKinds; ++v) {
    EXPECT_EQ(state.statistics.violations[v], 0u) << vtarget::kViolationNames[v];
  }
  EXPECT_GE(state.statistics.shortestPeriodNs, 333u) << "no period above 3 MHz";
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
      {"", "usb", 2, "tarnelc: --cable usb: unknown cable kind \"usb\": the cables are lpt, gpio, ftdi"},
      {"", "gpio:SCK=9", 2, "gpio cable: line 9 is named for both SCK and MISO"},
      {"", "ftdi:interface=E", 2, "ftdi cable: the interface is A, B, C or D, not \"E\""},
      {"", "ftdi:0403:6010", 1, "no FTDI adapter 0403:6010 found; --doctor lists what is there"},
      {"", "ftdi:serial=FT1", 1, "no FTDI adapter 0403:6014 has the serial number FT1 (there: VIRT1)"},
      {"usb-held", "ftdi", 1, "cannot be opened: unable to claim usb device"},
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
