// tarnelc --trace against virtual targets: on the parallel port the very accesses the
// virtual port traces itself; on every cable a trace that vtarget replay plays into a
// device as it was before the run, with the answers the run got, the flash it left and
// no timing violation; a trace file that cannot be written refused before the device.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"
#include "vtarget/tool.h"

namespace kesto::test {
namespace {

// The register accesses a trace file holds, "W0 C9" each, without their times; only the
// lines of the registers the device is wired to (data and control written, status
// read), as the virtual port also traces reads of data and control.
std::vector<std::string> wireAccesses(const std::string& path) {
  std::vector<std::string> accesses;
  std::ifstream in(path);
  unsigned long long ns = 0;
  std::string access;
  std::string value;
  while (in >> ns >> access >> value) {
    if (access == "W0" || access == "R1" || access == "W2") accesses.push_back(access + " " + value);
  }
  return accesses;
}

struct Replayed {
  int status;
  std::string out;
  std::string err;
};

class TarnelcTrace : public TarnelcTest {
 protected:
  TarnelcTrace() {
    deviceOptions("");
    writeFile("small.hex", hexText(kSmallProgram));
  }
  ~TarnelcTrace() override { unsetenv("KESTO_VIRTUAL_TRACE"); }

  // vtarget replay of the trace into a copy of state.
  Replayed replay(const vtarget::DeviceState& state, const std::string& trace) {
    std::string error;
    EXPECT_TRUE(vtarget::saveState(path("replay.state"), state, false, error)) << error;
    std::ostringstream out;
    std::ostringstream err;
    const int status = vtarget::runTool({"replay", path("replay.state"), trace}, out, err);
    return {status, out.str(), err.str()};
  }
  vtarget::DeviceState replayed() const {
    vtarget::DeviceState state;
    std::string error;
    EXPECT_EQ(vtarget::loadState(path("replay.state"), state, error), vtarget::LoadResult::loaded)
        << error;
    return state;
  }
};

// Programming erases first, so the device held another program before: the replayed
// device must take the erase as well as the pages.
TEST_F(TarnelcTrace, EveryCablesTraceReplaysIntoTheSameDevice) {
  const Blocks other = {{0x0200, {0x11, 0x22, 0x33}}};
  for (const char* cable : {"lpt", "gpio", "ftdi"}) {
    SCOPED_TRACE(cable);
    vtarget::DeviceState before;
    before.flash = flashOf(other);
    saveDevice(before);
    std::remove(path("run.trace").c_str());
    const ProgramResult run =
        runProgram(command({"--cable", cable, "--trace", "@run.trace", "-p", "@small.hex"}));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const vtarget::DeviceState after = device();
    ASSERT_EQ(after.flash, flashOf(kSmallProgram));

    const Replayed r = replay(before, path("run.trace"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("differing reads: 0\n"), std::string::npos) << r.out;
    const vtarget::DeviceState state = replayed();
    EXPECT_EQ(state.flash, after.flash);
    EXPECT_EQ(state.lockBits, after.lockBits);
    EXPECT_GT(state.statistics.count(vtarget::InstructionKind::writePage), 0u);
    EXPECT_EQ(state.statistics.count(vtarget::InstructionKind::writePage),
              after.statistics.count(vtarget::InstructionKind::writePage));
    for (size_t v = 0; v < vtarget::kViolationKinds; ++v) {
      EXPECT_EQ(state.statistics.violations[v], 0u) << vtarget::kViolationNames[v];
    }
  }
}

// On the parallel port the trace is the virtual port's own, access for access.
TEST_F(TarnelcTrace, OnTheParallelPortItIsTheVirtualPortsOwnTrace) {
  setenv("KESTO_VIRTUAL_TRACE", path("port.trace").c_str(), 1);
  const ProgramResult run = runProgram(command({"--trace", "@run.trace", "-p", "@small.hex"}));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<std::string> ours = wireAccesses(path("run.trace"));
  const std::vector<std::string> port = wireAccesses(path("port.trace"));
  ASSERT_GT(ours.size(), 1000u);
  EXPECT_EQ(ours, port);
  // Each line's time counts up.
  std::ifstream in(path("run.trace"));
  unsigned long long ns = 0;
  unsigned long long last = 0;
  std::string access;
  std::string value;
  size_t lines = 0;
  while (in >> ns >> access >> value) {
    ASSERT_GE(ns, last) << "line " << lines + 1;
    last = ns;
    ++lines;
  }
  EXPECT_EQ(lines, ours.size());
}

// A trace that does not match the device is told with its first differing line, and a
// file that is no trace is refused; neither passes as replayed.
TEST_F(TarnelcTrace, AReplayThatDiffersOrIsNoTraceFails) {
  const ProgramResult run = runProgram(command({"--trace", "@run.trace", "-i"}));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::ifstream in(path("run.trace"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The last status read, of the signature byte's last data bit, turned over.
  size_t flipped = 0;
  for (size_t i = lines.size(); i-- > 0 && flipped == 0;) {
    if (lines[i].find(" R1 ") == std::string::npos) continue;
    const bool high = lines[i].ends_with("20");
    lines[i] = lines[i].substr(0, lines[i].size() - 2) + (high ? "00" : "20");
    flipped = i + 1;
  }
  ASSERT_NE(flipped, 0u);
  std::string changed;
  for (const std::string& line : lines) changed += line + "\n";
  writeFile("changed.trace", changed);
  writeFile("empty.trace", "");
  writeFile("notes.trace", "12 W0 C9\nthis is no trace\n");

  const struct {
    const char* name;
    const char* trace;
    std::string err;
  } cases[] = {
      {"one read differs", "changed.trace", "line " + std::to_string(flipped) + ": the device"},
      {"empty", "empty.trace", "holds no access"},
      {"not a trace", "notes.trace", "line 2: not a trace line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Replayed r = replay(vtarget::DeviceState{}, path(c.trace));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// A trace that cannot be opened for appending ends the run before the device: the state
// file is not even made. A check names it too, and makes no trace file where it could.
TEST_F(TarnelcTrace, ATraceThatCannotBeWrittenIsRefusedBeforeTheDevice) {
  const ProgramResult run =
      runProgram(command({"--trace", "@missing/run.trace", "-p", "@small.hex"}));
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("cannot open the port trace file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("missing/run.trace"), std::string::npos) << run.err;
  EXPECT_FALSE(deviceExists());

  const ProgramResult check =
      runProgram(command({"--check", "--trace", "@missing/run.trace", "-p", "@small.hex"}));
  EXPECT_EQ(check.status, 2) << check.out << check.err;
  EXPECT_NE(check.err.find("--trace"), std::string::npos) << check.err;

  const ProgramResult fine =
      runProgram(command({"--check", "--trace", "@run.trace", "-p", "@small.hex"}));
  EXPECT_EQ(fine.status, 0) << fine.out << fine.err;
  std::ifstream made(path("run.trace"));
  EXPECT_FALSE(made.good()) << "a check made the trace file";

  // Boards at once would mix their lines in one file: refused, as is a trace of no run.
  const struct {
    std::vector<std::string> arguments;
    const char* err;
  } refused[] = {
      {{"-l", "1,2", "-p", "@small.hex"}, "--trace records one board's lines"},
      {{"--cable", "lpt:1", "--cable", "gpio", "-p", "@small.hex"},
       "--trace records one board's lines"},
      {{"--list-cables"}, "--trace records a run on a device"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> arguments = {"--trace", "@run.trace"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramResult r = runProgram(command(arguments));
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  std::ifstream stillNone(path("run.trace"));
  EXPECT_FALSE(stillNone.good());
}

}  // namespace
}  // namespace kesto::test
