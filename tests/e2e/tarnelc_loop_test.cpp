// tarnelc --loop, the station loop, against virtual boards that the test puts on and
// takes off through their plug files: one line and one log record a board, the totals
// after Ctrl-C, the exit code, no question waiting for anyone, and a station on every
// port of a gang.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "kesto/engine/instructions.h"
#include "kesto/kesto.h"
#include "tests/e2e/log_records.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"
#include "tests/e2e/watchdog.h"
#include "tests/engine/trace_words.h"
#include "vtarget/lock_bits.h"

namespace kesto::test {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// How long a board stays off between two boards, as a user's hands take: well over
// the station's query period (300 ms), so that it sees the board gone.
constexpr auto kTakenOff = 1s;
// What a station run of the test may take at most, however slow the machine.
constexpr auto kLimit = std::chrono::seconds(120);

const std::string kDone = "Operation completed successfully!";
const std::string kLoopAnswersNo =
    "tarnelc: answered no: a station loop asks nothing (-y answers yes)";
// A board whose byte 0x0081 (0xFE in the small program) keeps bit 0 at 1.
const char* const kStuckBoard = "stuck=0x0081:0x01";

// tarnelc --loop running under a watchdog, with its standard output read line by line.
class Station {
 public:
  explicit Station(const std::vector<std::string>& command)
      : program_(command), watchdog_(program_.pid(), kLimit) {}
  ~Station() {
    if (!finished_) {
      ::kill(program_.pid(), SIGKILL);
      program_.finish();
    }
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Reads standard output until a line that is line; false when tarnelc ended first
  // (it writes no empty lines).
  bool await(const std::string& line) {
    for (std::string got = program_.readLine(); !got.empty(); got = program_.readLine()) {
      if (got == line) return true;
    }
    return false;
  }
  // Stop signals; different ones, since the same signal twice may arrive as one.
  void signal(std::initializer_list<int> signals = {SIGINT}) const {
    for (const int signal : signals) ::kill(program_.pid(), signal);
  }
  ProgramResult finish() {
    ProgramResult result = program_.finish();
    finished_ = true;
    EXPECT_FALSE(watchdog_.fired()) << "tarnelc did not end in time";
    return result;
  }

 private:
  RunningProgram program_;
  Watchdog watchdog_;
  bool finished_ = false;
};

class TarnelcLoop : public TarnelcTest {
 protected:
  TarnelcLoop() {
    writeFile("small.hex", hexText(kSmallProgram));
    writeFile("serial.txt", "1000\n");
  }
  // The plug file of port n (1 = LPT1).
  std::string plug(int port) const { return path("board" + std::to_string(port) + ".plug"); }
  void putOn(int port, const std::string& faults = "") const {
    std::ofstream(plug(port)) << faults;
  }
  void takeOff(int port) const { std::filesystem::remove(plug(port)); }
  void saveSmall(const std::string& state, bool readLocked) const {
    vtarget::DeviceState device;
    device.flash = flashOf(kSmallProgram);
    if (readLocked) device.lockBits = vtarget::wireBits(KESTO_LOCK_READ);
    std::string error;
    ASSERT_TRUE(vtarget::saveState(path(state), device, false, error)) << error;
  }
};

struct Board {
  const char* faults;     // the plug file's text
  std::string line;       // the line tarnelc shows for it
  std::string message;    // its record's message
  int exit;               // its record's exit code
  json serial = nullptr;  // its record's serial number
};

struct LoopCase {
  const char* name;
  const char* options;  // for the virtual target, beside its fast clock and plug file
  bool readLocked;      // the device holds the small program, read-protected
  std::vector<std::string> arguments;
  std::vector<Board> boards;
  std::vector<std::string> out;  // lines standard output holds besides the boards'
  std::string err;               // what standard error holds
  bool errIsAll;                 // err is all of standard error, else a part of it
  std::string totals;
  int status;
};

class TarnelcLoopCase : public TarnelcLoop, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(TarnelcLoopCase, ShowsAndLogsEveryBoardAndTheTotalsAfterCtrlC) {
  const LoopCase& c = GetParam();
  deviceOptions("plug=" + plug(1) + c.options);
  saveSmall("target.state", c.readLocked);
  std::vector<std::string> arguments = {"--loop", "--log", "@line.log"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  Station station(command(arguments));
  for (size_t n = 0; n < c.boards.size(); ++n) {
    if (n > 0) std::this_thread::sleep_for(kTakenOff);
    putOn(1, c.boards[n].faults);
    ASSERT_TRUE(station.await(c.boards[n].line)) << c.boards[n].line;
    takeOff(1);
  }
  station.signal();
  const ProgramResult r = station.finish();
  EXPECT_EQ(r.status, c.status) << r.err;

  const std::vector<std::string> out = linesOf(r.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), c.totals);
  std::vector<std::string> boardLines;
  for (const std::string& line : out) {
    if (line.rfind("Board ", 0) == 0) boardLines.push_back(line);
  }
  std::vector<std::string> expected;
  for (const Board& board : c.boards) expected.push_back(board.line);
  EXPECT_EQ(boardLines, expected) << r.out;
  for (const std::string& line : c.out) {
    EXPECT_NE(std::find(out.begin(), out.end(), line), out.end()) << line << "\n" << r.out;
  }
  if (c.errIsAll) {
    EXPECT_EQ(r.err, c.err);
  } else {
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }

  const std::vector<json> log = logRecords(path("line.log"));
  ASSERT_EQ(log.size(), c.boards.size());
  for (size_t n = 0; n < log.size(); ++n) {
    EXPECT_EQ(log[n]["message"], c.boards[n].message) << n;
    EXPECT_EQ(log[n]["exit"], c.boards[n].exit) << n;
    EXPECT_EQ(log[n]["port"], 1) << n;
    EXPECT_EQ(log[n]["serial"], c.boards[n].serial) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stations, TarnelcLoopCase,
    ::testing::Values(
        // Quiet: only the boards' lines and the totals; nothing said while waiting.
        LoopCase{"EveryBoardPassedQuietly",
                 "",
                 false,
                 {"-q", "-p", "@small.hex"},
                 {{"", "Board 1: " + kDone, kDone, 0}, {"", "Board 2: " + kDone, kDone, 0}},
                 {},
                 "",
                 true,
                 "Boards: 2 passed, 0 failed",
                 0},
        LoopCase{"OneBoardFailed",
                 "",
                 false,
                 {"-p", "@small.hex"},
                 {{"", "Board 1: " + kDone, kDone, 0},
                  {kStuckBoard, "Board 2: Verify failed!", "Verify failed!", 1},
                  {"", "Board 3: " + kDone, kDone, 0}},
                 {"Image: 7 bytes, CRC-32 0xB0561242", "Port: LPT1 at 0x378",
                  "0x0081: expected 0xFE, read 0xFF", "bit 0 reads 1 at every difference"},
                 "",
                 true,
                 "Boards: 2 passed, 1 failed",
                 1},
        // A board that failed gives its serial number back to the next one.
        LoopCase{
            "EachBoardTakesTheNextSerialNumber",
            "",
            false,
            {"-q", "-p", "@small.hex", "--serial", "0x7FF0:2:be", "--serial-file", "@serial.txt"},
            {{"", "Board 1, serial number 1000: " + kDone, kDone, 0, 1000},
             {kStuckBoard, "Board 2, serial number 1001: Verify failed!", "Verify failed!", 1,
              1001},
             {"", "Board 3, serial number 1001: " + kDone, kDone, 0, 1001}},
            {},
            "",
            true,
            "Boards: 2 passed, 1 failed",
            1},
        // A loop waits for no answer: without -y every question is answered no.
        LoopCase{"AReadLockedBoardIsAnsweredNo",
                 "",
                 true,
                 {"-q", "-v", "@small.hex"},
                 {{"", "Board 1: Aborted due to read-locked device.",
                   "Aborted due to read-locked device.", 1}},
                 {},
                 "Error!: The device has read lock enabled.\nAttempt to perform action anyway?\n" +
                     kLoopAnswersNo + "\n",
                 true,
                 "Boards: 0 passed, 1 failed",
                 1},
        // A read-protected device reads as zeros: verified anyway, it fails.
        LoopCase{"YesAnswersYes",
                 "",
                 true,
                 {"-q", "-y", "-v", "@small.hex"},
                 {{"", "Board 1: Verify failed!", "Verify failed!", 1}},
                 {},
                 "tarnelc: answered yes (-y)\n",
                 false,
                 "Boards: 0 passed, 1 failed",
                 1},
        LoopCase{"DeviceInformationAsksNothing",
                 "",
                 true,
                 {"-q", "-i"},
                 {{"", "Board 1: Device information successfully obtained!",
                   "Device information successfully obtained!", 0}},
                 {},
                 "",
                 true,
                 "Boards: 1 passed, 0 failed",
                 0},
        // A board of unknown kind is refused; its line tells why.
        LoopCase{"ABoardOfUnknownKindIsRefused",
                 ",signature=0x5A",
                 false,
                 {"-q", "-e"},
                 {{"",
                   "Board 1: Input Error!: The device's signature 5A names no known device; it "
                   "was left as it is.",
                   "Input Error!: The device's signature 5A names no known device; it was left "
                   "as it is.",
                   2}},
                 {},
                 "tarnelc: --force (-F) runs on a device of unknown kind\n",
                 false,
                 "Boards: 0 passed, 1 failed",
                 1}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST_F(TarnelcLoop, CtrlCEndsTheLoopAfterTheBoardAndASecondOneStopsIt) {
  const struct {
    std::initializer_list<int> signals;
    std::string line;
    std::string totals;
    int status;
  } cases[] = {
      {{SIGINT}, "Board 1: " + kDone, "Boards: 1 passed, 0 failed", 0},
      {{SIGINT, SIGTERM},
       "Board 1: User aborted action! Device in unknown state.",
       "Boards: 0 passed, 1 failed",
       1},
  };
  deviceOptions("plug=" + plug(1));
  putOn(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signals.size());
    saveDevice(vtarget::DeviceState{});
    Station station(command({"--loop", "-p", "@small.hex"}));
    // The board's run has begun: the erase that follows lasts long enough.
    ASSERT_TRUE(station.await("Port: LPT1 at 0x378"));
    station.signal(c.signals);
    const ProgramResult r = station.finish();
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::vector<std::string> out = linesOf(r.out);
    ASSERT_GE(out.size(), 2u) << r.out;
    EXPECT_EQ(out[out.size() - 2], c.line);
    EXPECT_EQ(out.back(), c.totals);
    if (c.status == 0) {
      EXPECT_EQ(device().flash, flashOf(kSmallProgram));
    }
  }
}

// A board whose record cannot be kept is counted failed, and its line says why.
TEST_F(TarnelcLoop, ABoardNotLoggedIsFailedAndItsLineSaysWhy) {
  deviceOptions("plug=" + plug(1));
  putOn(1);
  Station station(command({"--loop", "-q", "--log", "/dev/full", "-p", "@small.hex"}));
  const std::string line =
      "Board 1: Not logged: --log /dev/full: cannot be written: No space left on device; the "
      "device's run: " +
      kDone;
  ASSERT_TRUE(station.await(line)) << line;
  station.signal();
  const ProgramResult r = station.finish();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(linesOf(r.out), (std::vector<std::string>{line, "Boards: 0 passed, 1 failed"}));
  EXPECT_EQ(r.err, "tarnelc: --log /dev/full: cannot be written: No space left on device\n");
}

TEST_F(TarnelcLoop, LoopsRunOnlyWhatCanBeDoneBoardAfterBoard) {
  const struct {
    std::vector<std::string> arguments;
  } cases[] = {
      {{"--loop", "-r", "@out.hex"}},
      {{"-r", "-l", "1,2", "@out.hex", "--loop"}},
      {{"--loop", "-L"}},
      {{"--loop", "--doctor"}},
      {{"--loop", "--pinout"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    const ProgramResult r = runProgram(command(c.arguments));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "tarnelc: --loop runs -p, -e, -v, -t or -i board after board (-r reads one device "
              "into one file)\nTry 'tarnelc --help'.\n");
    EXPECT_FALSE(deviceExists());
  }
}

// Each transaction in a port's trace (from the port held, control 0x02, to its release,
// 0x00) named by what it did: "silent" (no device answered), "probe" (lock bits and
// signature), "lock bits", "signature" or "program" (a chip erase and what follows).
std::vector<std::string> transactionsOf(const std::vector<vtarget::PortAccess>& trace) {
  std::vector<std::vector<vtarget::PortAccess>> held;
  for (const vtarget::PortAccess& access : trace) {
    if (access.reg == vtarget::PortRegister::control) {
      if (access.value == 0x02) held.emplace_back();
      continue;
    }
    if (!held.empty()) held.back().push_back(access);
  }
  std::vector<std::string> names;
  for (const std::vector<vtarget::PortAccess>& transaction : held) {
    bool lockBits = false, signature = false, erase = false;
    for (const TracedWord& word : tracedWords(transaction)) {
      lockBits = lockBits || word.sent == engine::kReadLockBits;
      signature = signature || word.sent == engine::kReadSignature;
      erase = erase || word.sent == engine::kChipErase;
    }
    names.push_back(erase                    ? "program"
                    : lockBits && signature ? "probe"
                    : lockBits              ? "lock bits"
                    : signature             ? "signature"
                                            : "silent");
  }
  return names;
}

// A board costs four transactions from the probe that finds it to the end of its run:
// that probe (whose report the run takes), the erase, program and verify, and the
// refresh of the device information after it; the port's trace shows them.
TEST_F(TarnelcLoop, ABoardCostsItsProbeItsRunAndTheRefreshAfterIt) {
  deviceOptions("plug=" + plug(1));
  saveSmall("target.state", false);
  const std::string trace = path("port.trace");
  setenv("KESTO_VIRTUAL_TRACE", trace.c_str(), 1);
  Station station(command({"--loop", "-q", "-p", "@small.hex"}));
  std::this_thread::sleep_for(kTakenOff);  // a probe or more finds no board
  putOn(1);
  const bool ended = station.await("Board 1: " + kDone);
  station.signal();
  const ProgramResult r = station.finish();
  unsetenv("KESTO_VIRTUAL_TRACE");
  ASSERT_TRUE(ended) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;

  const std::vector<std::string> done = transactionsOf(traceFileAccesses(trace));
  const auto found = std::find(done.begin(), done.end(), "probe");
  ASSERT_NE(found, done.end());
  EXPECT_GT(found - done.begin(), 0) << "no probe before the board was put on";
  EXPECT_EQ(std::count(done.begin(), found, "silent"), found - done.begin());
  // After the refresh the station asks again whether the board is still there.
  const auto after = std::find(found + 1, done.end(), "probe");
  EXPECT_EQ(std::vector<std::string>(found, after),
            (std::vector<std::string>{"probe", "program", "lock bits", "signature"}));
}

class TarnelcLoopGang : public TarnelcLoop {
 protected:
  void SetUp() override {
    setenv(
        "KESTO_VIRTUAL_TARGET",
        (path("target.state") + ":" + path("target2.state") + ":" + path("target3.state")).c_str(),
        1);
    deviceOptions("1:plug=" + plug(1) + ",2:plug=" + plug(2) + ",3:plug=" + plug(3));
  }
};

// Each port's lines come as its boards end, in whatever order the ports end them.
TEST_F(TarnelcLoopGang, EveryPortRunsAStationOfItsOwn) {
  Station station(
      command({"--loop", "-q", "-p", "-l", "1,2,3", "--log", "@line.log", "@small.hex"}));
  putOn(1);
  putOn(2, kStuckBoard);
  putOn(3);
  ASSERT_TRUE(station.await("LPT1: Board 1: " + kDone));
  takeOff(1);
  std::this_thread::sleep_for(kTakenOff);
  putOn(1);
  ASSERT_TRUE(station.await("LPT1: Board 2: " + kDone));
  station.signal();
  const ProgramResult r = station.finish();
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> out = linesOf(r.out);
  for (const std::string& line :
       {std::string("LPT2: Board 1: Verify failed!"), "LPT3: Board 1: " + kDone}) {
    EXPECT_NE(std::find(out.begin(), out.end(), line), out.end()) << line << "\n" << r.out;
  }
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(out.end() - 4, out.end()),
            (std::vector<std::string>{
                "LPT1: Boards: 2 passed, 0 failed", "LPT2: Boards: 0 passed, 1 failed",
                "LPT3: Boards: 1 passed, 0 failed", "Boards: 3 passed, 1 failed"}))
      << r.out;
  EXPECT_EQ(out.size(), 8u) << r.out;
  std::map<int, int> boardsOf;
  for (const json& record : logRecords(path("line.log"))) ++boardsOf[record["port"].get<int>()];
  EXPECT_EQ(boardsOf, (std::map<int, int>{{1, 2}, {2, 1}, {3, 1}}));
}

// A port the machine lacks ends its station at once with the reason; the others loop on.
TEST_F(TarnelcLoopGang, AStationWithoutItsPortEndsAtOnce) {
  setenv("KESTO_VIRTUAL_TARGET", (path("a.state") + ":" + path("b.state")).c_str(), 1);
  deviceOptions("plug=" + plug(1));
  Station station(command({"--loop", "-q", "-i", "-l", "1,3"}));
  putOn(1);
  ASSERT_TRUE(station.await("LPT1: Board 1: Device information successfully obtained!"));
  station.signal();
  const ProgramResult r = station.finish();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "LPT3: Device Error!: There is no parallel port LPT3.\n");
  EXPECT_EQ(linesOf(r.out), (std::vector<std::string>{
                                "LPT1: Board 1: Device information successfully obtained!",
                                "LPT1: Boards: 1 passed, 0 failed",
                                "LPT3: Boards: 0 passed, 0 failed", "Boards: 1 passed, 0 failed"}));
}

// A station on each cable that is not a parallel port: boards put on and taken off its
// plug file, each logged by its cable.
TEST_F(TarnelcLoop, AStationOnTheGpioAndTheFtdiCable) {
  deviceOptions("plug=" + plug(1));
  for (const std::string cable : {"gpio", "ftdi"}) {
    SCOPED_TRACE(cable);
    saveSmall("target.state", false);
    const std::string log = "@" + cable + ".log";
    Station station(command({"--loop", "--log", log, "--cable", cable, "-q", "-p", "@small.hex"}));
    for (int n = 1; n <= 2; ++n) {
      if (n > 1) std::this_thread::sleep_for(kTakenOff);
      putOn(1, n == 2 ? kStuckBoard : "");
      ASSERT_TRUE(station.await("Board " + std::to_string(n) + ": " +
                                (n == 2 ? std::string("Verify failed!") : kDone)));
      takeOff(1);
    }
    station.signal();
    const ProgramResult r = station.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(linesOf(r.out).back(), "Boards: 1 passed, 1 failed");
    const std::vector<json> records = logRecords(path(cable + ".log"));
    ASSERT_EQ(records.size(), 2u);
    for (const json& record : records) {
      EXPECT_EQ(record["cable"], cable);
      EXPECT_TRUE(record["port"].is_null());
    }
    std::this_thread::sleep_for(kTakenOff);
  }
}

// Two boards on one gpio header, on two line sets of its chip: a station each, each
// board's line and record under its own cable.
TEST_F(TarnelcLoopGang, TwoBoardsOnOneGpioHeaderRunAStationEach) {
  const std::string second = "gpio:SCK=21,MOSI=20,MISO=19,RESET=16";
  Station station(command({"--loop", "-q", "-p", "--cable", "gpio", "--cable", second, "--log",
                           "@line.log", "@small.hex"}));
  putOn(1);
  putOn(2, kStuckBoard);
  ASSERT_TRUE(station.await("gpio: Board 1: " + kDone));
  takeOff(1);
  std::this_thread::sleep_for(kTakenOff);
  putOn(1);
  ASSERT_TRUE(station.await("gpio: Board 2: " + kDone));
  station.signal();
  const ProgramResult r = station.finish();
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> out = linesOf(r.out);
  EXPECT_NE(std::find(out.begin(), out.end(), second + ": Board 1: Verify failed!"), out.end())
      << r.out;
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(out.end() - 3, out.end()),
            (std::vector<std::string>{"gpio: Boards: 2 passed, 0 failed",
                                      second + ": Boards: 0 passed, 1 failed",
                                      "Boards: 2 passed, 1 failed"}))
      << r.out;
  std::map<std::string, std::vector<std::string>> resultsOf;
  for (const json& record : logRecords(path("line.log"))) {
    EXPECT_TRUE(record["port"].is_null());
    resultsOf[record["cable"].get<std::string>()].push_back(record["result"]);
  }
  EXPECT_EQ(resultsOf, (std::map<std::string, std::vector<std::string>>{
                           {"gpio", {"ok", "ok"}}, {second, {"verify_failed"}}}));
}

}  // namespace
}  // namespace kesto::test
