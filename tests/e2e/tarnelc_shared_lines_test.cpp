// Cables of one gang that reach the same port, adapter interface or gpiochip line,
// however they are spelled, are refused with exit 2 before any board is touched; cables
// that reach lines of their own run as a gang.
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"

namespace kesto::test {
namespace {

constexpr const char* kStateFiles[] = {"target.state", "second.state"};

struct SharedCase {
  const char* name;
  size_t boards;  // state files, and so virtual ports, line sets and FTDI adapters
  std::vector<std::string> cables;
  int status;
  const char* said;              // in the output or the errors
  std::vector<bool> programmed;  // each board's device afterwards
};

void PrintTo(const SharedCase& c, std::ostream* os) {
  *os << c.name;
}

class TarnelcSharedLines : public TarnelcTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(TarnelcSharedLines, RefusedBeforeAnyLineOrRunAsAGang) {
  const SharedCase& c = GetParam();
  std::string files;
  for (size_t board = 0; board < c.boards; ++board) {
    files += (board == 0 ? "" : ":") + path(kStateFiles[board]);
    vtarget::DeviceState erased;
    std::string error;
    ASSERT_TRUE(vtarget::saveState(path(kStateFiles[board]), erased, false, error)) << error;
  }
  setenv("KESTO_VIRTUAL_TARGET", files.c_str(), 1);
  writeFile("small.hex", hexText(kSmallProgram));
  std::vector<std::string> arguments;
  for (const std::string& cable : c.cables) arguments.insert(arguments.end(), {"--cable", cable});
  arguments.insert(arguments.end(), {"-p", "@small.hex"});
  const ProgramResult run = runProgram(command(arguments));
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
  if (c.status == 2) {
    EXPECT_EQ(run.out, "");
  }
  ASSERT_EQ(c.programmed.size(), c.boards);
  for (size_t board = 0; board < c.boards; ++board) {
    vtarget::DeviceState state;
    std::string error;
    ASSERT_EQ(vtarget::loadState(path(kStateFiles[board]), state, error),
              vtarget::LoadResult::loaded)
        << kStateFiles[board] << ": " << error;
    if (c.programmed[board]) {
      EXPECT_EQ(state.flash, flashOf(kSmallProgram)) << kStateFiles[board];
    } else {
      // Never entered programming: no line of its cable was driven to it.
      EXPECT_EQ(state.statistics.count(vtarget::InstructionKind::programmingEnable), 0u)
          << kStateFiles[board];
      EXPECT_EQ(state.flash, flashOf(Blocks{})) << kStateFiles[board];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cables, TarnelcSharedLines,
    ::testing::Values(
        SharedCase{"DefaultLinesByOffset", 2, {"gpio", "gpio:SCK=11,MOSI=10,MISO=9,RESET=25"}, 2,
                   "tarnelc: --cable gpio:SCK=11,MOSI=10,MISO=9,RESET=25: line 11 of gpiochip0, "
                   "its SCK, is also the SCK of the cable gpio\n",
                   {false, false}},
        SharedCase{"ChipByLabelLinesByName",
                   2,
                   {"gpio:kesto-virtual:SCK=GPIO11,MOSI=GPIO10,MISO=GPIO9,RESET=GPIO25",
                    "gpio:/dev/gpiochip0"},
                   2,
                   "tarnelc: --cable gpio:/dev/gpiochip0: line 11 of gpiochip0, its SCK, is also "
                   "the SCK of the cable "
                   "gpio:kesto-virtual:SCK=GPIO11,MOSI=GPIO10,MISO=GPIO9,RESET=GPIO25\n",
                   {false, false}},
        SharedCase{"OneSharedLineInAnotherRole", 2, {"gpio", "gpio:SCK=25,MOSI=20,MISO=19,RESET=16"},
                   2,
                   "tarnelc: --cable gpio:SCK=25,MOSI=20,MISO=19,RESET=16: line 25 of gpiochip0, "
                   "its SCK, is also the RESET of the cable gpio\n",
                   {false, false}},
        SharedCase{"OneParallelPortTwoSpellings", 2, {"lpt", "lpt:1"}, 2,
                   "tarnelc: --cable lpt:1: LPT1 is also the cable lpt\n", {false, false}},
        SharedCase{"OneFtdiInterfaceTwoSpellings",
                   2,
                   {"ftdi:serial=VIRT2", "ftdi:0403:6014:serial=VIRT2:interface=A"},
                   2,
                   "tarnelc: --cable ftdi:0403:6014:serial=VIRT2:interface=A: interface A of the "
                   "FTDI adapter 0403:6014 VIRT2 is also the cable ftdi:serial=VIRT2\n",
                   {false, false}},
        SharedCase{"TheOnlyFtdiAdapterWithAndWithoutItsSerial", 1, {"ftdi", "ftdi:serial=VIRT1"}, 2,
                   "tarnelc: --cable ftdi:serial=VIRT1: interface A of the FTDI adapter "
                   "0403:6014 VIRT1 is also the cable ftdi\n",
                   {false}},
        SharedCase{"TwoLineSetsOfOneChip",
                   2,
                   {"gpio:kesto-virtual", "gpio:SCK=GPIO21,MOSI=GPIO20,MISO=GPIO19,RESET=GPIO16"},
                   0,
                   "2 of 2 boards passed",
                   {true, true}},
        SharedCase{"TheSameLinesOfAnotherChip", 2, {"gpio", "gpio:gpiochip1"}, 1,
                   "gpiochip1: no such gpiochip", {true, false}},
        SharedCase{"AParallelPortAndAGpioCable", 2, {"lpt:2", "gpio"}, 0, "2 of 2 boards passed",
                   {true, true}}),
    [](const ::testing::TestParamInfo<SharedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto::test
