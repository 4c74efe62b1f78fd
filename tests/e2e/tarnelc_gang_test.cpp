// tarnelc on several virtual ports at once (-l 1,2,3, -l all): each port's result line
// at the end, exit 0 only when every port succeeded, and each device as its own run
// left it.
#include <algorithm>
#include <cstdlib>

#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"
#include "vtarget/lock_bits.h"

namespace kesto::test {
namespace {

// The device's state file on each virtual port, LPT1 first.
const char* const kStates[] = {"target.state", "target2.state", "target3.state"};

enum class Device { kErased, kSmall, kDiffering, kReadLocked };

struct GangCase {
  const char* name;
  const char* options;  // for the virtual targets, beside their fast clock
  Device before[3];
  std::vector<std::string> arguments;
  int status;
  std::vector<std::string> results;  // the last lines of standard output
  std::vector<std::string> err;      // texts standard error holds
  Device after[3];
};

class TarnelcGang : public TarnelcTest, public ::testing::WithParamInterface<GangCase> {
 protected:
  void SetUp() override {
    setenv("KESTO_VIRTUAL_TARGET",
           (path(kStates[0]) + ":" + path(kStates[1]) + ":" + path(kStates[2])).c_str(), 1);
    writeFile("small.hex", hexText(kSmallProgram));
  }
  static vtarget::Flash flashOf(Device device) {
    vtarget::Flash flash = test::flashOf(device == Device::kErased ? Blocks{} : kSmallProgram);
    if (device == Device::kDiffering) flash[0x81] = 0x00;
    return flash;
  }
  void save(size_t port, Device device) const {
    vtarget::DeviceState state;
    state.flash = flashOf(device);
    if (device == Device::kReadLocked) state.lockBits = vtarget::wireBits(0x01);
    std::string error;
    ASSERT_TRUE(vtarget::saveState(path(kStates[port]), state, false, error)) << error;
  }
  vtarget::Flash flash(size_t port) const {
    vtarget::DeviceState state;
    std::string error;
    EXPECT_EQ(vtarget::loadState(path(kStates[port]), state, error), vtarget::LoadResult::loaded)
        << error;
    return state.flash;
  }
};

TEST_P(TarnelcGang, RunsOnEveryListedPortAtOnce) {
  const GangCase& c = GetParam();
  deviceOptions(c.options);
  for (size_t port = 0; port < 3; ++port) save(port, c.before[port]);
  const ProgramResult run = runProgram(command(c.arguments));
  EXPECT_EQ(run.status, c.status) << run.err;
  const std::vector<std::string> out = linesOf(run.out);
  ASSERT_GE(out.size(), c.results.size()) << run.out;
  EXPECT_EQ(std::vector<std::string>(out.end() - static_cast<std::ptrdiff_t>(c.results.size()),
                                     out.end()),
            c.results)
      << run.out;
  for (const std::string& text : c.err) {
    EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
  }
  for (size_t port = 0; port < 3; ++port) {
    EXPECT_EQ(flash(port), flashOf(c.after[port])) << "LPT" << port + 1;
  }
}

const std::string kDone = "Operation completed successfully!";
constexpr Device E = Device::kErased;
constexpr Device S = Device::kSmall;
constexpr Device D = Device::kDiffering;
constexpr Device L = Device::kReadLocked;  // the small program, read-protected

INSTANTIATE_TEST_SUITE_P(
    CommandLines, TarnelcGang,
    ::testing::Values(
        GangCase{"OnePortAbsentTwoSucceed",
                 "2:absent",
                 {E, E, E},
                 {"-p", "-c", "24", "-l", "1,2,3", "@small.hex"},
                 1,
                 {"LPT1: " + kDone, "LPT2: Unable to obtain device information!", "LPT3: " + kDone,
                  "2 of 3 boards passed"},
                 {"LPT2: Device Error!: Unable to contact a device on parallel port!\n",
                  "LPT1:  92% Programming Memory.\n", "LPT3:  99% Verifying.\n"},
                 {S, E, S}},
        GangCase{
            "AllPortsSucceed",
            "",
            {E, D, E},
            {"-p", "-c", "24", "-l", "all", "@small.hex"},
            0,
            {"LPT1: " + kDone, "LPT2: " + kDone, "LPT3: " + kDone, "3 of 3 boards passed"},
            {"LPT2:  92% Programming Memory.\n", "LPT2: 100% Operation completed successfully!\n"},
            {S, S, S}},
        GangCase{"OneVerifyFailsInTheListsOrder",
                 "",
                 {S, E, D},
                 {"-v", "-c", "24", "-l", "3,1", "@small.hex"},
                 1,
                 {"LPT3: 1 byte differs", "LPT3: 0x0081: expected 0xFE, read 0x00",
                  "LPT3: Verify failed!", "LPT1: " + kDone, "1 of 2 boards passed"},
                 {},
                 {S, E, D}},
        GangCase{
            "AReadLockedDeviceIsAnsweredNoWhileSeveralRun",
            "",
            {L, S, E},
            {"-v", "-c", "24", "-l", "1,2", "@small.hex"},
            1,
            {"LPT1: Aborted due to read-locked device.", "LPT2: " + kDone, "1 of 2 boards passed"},
            {"LPT1: Error!: The device has read lock enabled.\nLPT1: Attempt to perform "
             "action anyway?\nLPT1: tarnelc: answered no: several ports run at once (-y "
             "answers yes)\n"},
            {L, S, E}}),
    [](const ::testing::TestParamInfo<GangCase>& info) { return std::string(info.param.name); });

TEST_F(TarnelcTest, GangCommandLinesThatCannotRunAreRefused) {
  writeFile("small.hex", hexText(kSmallProgram));
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"-r", "-l", "1,2", "@out.hex"}, "-r reads one device into one HEX file"},
      {{"-r", "-l", "all", "@out.hex"}, "-r reads one device into one HEX file"},
      {{"-p", "-l", "1,1", "@small.hex"}, "-l 1,1: LPT1 is given twice"},
      {{"-p", "-l", "1,,2", "@small.hex"}, "-l 1,,2: each port of the list is 1 to 3"},
      {{"-p", "-l", "1,5", "@small.hex"}, "-l 1,5: each port of the list is 1 to 3"},
      {{"-p", "-l", "2,", "@small.hex"}, "-l 2,: each port of the list is 1 to 3"},
      {{"-i", "-l", "1,4"}, "-l 1,4: each port of the list is 1 to 3"},
  };
  for (const auto& c : cases) {
    const ProgramResult run = runProgram(command(c.arguments));
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(deviceExists()) << c.message;
  }
}

// A port the machine lacks (two virtual ports, the third asked for) fails alone.
TEST_F(TarnelcTest, AMissingPortFailsOnlyItself) {
  setenv("KESTO_VIRTUAL_TARGET", (path("a.state") + ":" + path("b.state")).c_str(), 1);
  const ProgramResult r = runProgram(command({"-i", "-c", "24", "-q", "-l", "1,3"}));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("LPT1: Device information successfully obtained!\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("LPT3: Device Error!: There is no parallel port LPT3.\n"), std::string::npos)
      << r.err;
}

// A board another process is working on (its state file held) is left out; the other
// ports of the list run at their own numbers.
TEST_F(TarnelcTest, AStateFileHeldElsewhereLeavesOutItsPortAlone) {
  const std::string a = path("a.state"), b = path("b.state"), c = path("c.state");
  setenv("KESTO_VIRTUAL_TARGET", b.c_str(), 1);
  RunningProgram holder({KESTO_PORT_CLIENT, "hold"});
  ASSERT_EQ(holder.readLine(), "init 1");
  setenv("KESTO_VIRTUAL_TARGET", (a + ":" + b + ":" + c).c_str(), 1);
  const std::string leftOut =
      "kesto: LPT2 left out: the virtual target " + b + " is in use by another process\n";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> results;  // lines standard output holds
  } cases[] = {
      {{"-q", "-i", "-l", "1,3"},
       0,
       {"LPT1: Device information successfully obtained!",
        "LPT3: Device information successfully obtained!"}},
      {{"-q", "-i", "-l", "all"},
       0,
       {"LPT1: Device information successfully obtained!",
        "LPT3: Device information successfully obtained!"}},
      {{"-L"}, 0, {"LPT1 0x378", "LPT3 0x3BC"}},
      {{"-i", "-l", "2"}, 1, {}},
  };
  for (const auto& run : cases) {
    SCOPED_TRACE(run.arguments[run.arguments.size() - 1]);
    const ProgramResult r = runProgram(command(run.arguments));
    EXPECT_EQ(r.status, run.status) << r.err;
    EXPECT_EQ(r.err.rfind(leftOut, 0), 0u) << r.err;
    const std::vector<std::string> out = linesOf(r.out);
    for (const std::string& line : run.results) {
      EXPECT_NE(std::find(out.begin(), out.end(), line), out.end()) << line << "\n" << r.out;
    }
    if (run.status != 0) {
      EXPECT_NE(r.err.find("tarnelc: LPT2: no port claimed there (tarnelc -L lists them)\n"),
                std::string::npos)
          << r.err;
    }
    EXPECT_EQ(r.err.find("lack the required privileges"), std::string::npos) << r.err;
  }
  EXPECT_EQ(holder.finish().status, 0);
}

}  // namespace
}  // namespace kesto::test
