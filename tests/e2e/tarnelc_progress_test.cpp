// tarnelc's progress as its users see it: on a terminal one line redrawn in place, in a
// log one plain line per step; and its questions asked on a terminal's standard input.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "kesto/kesto.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"
#include "tests/e2e/terminal_program.h"
#include "tests/e2e/watchdog.h"
#include "vtarget/lock_bits.h"

namespace kesto::test {
namespace {

const std::vector<std::string> kProgramResult = {
    "Image: 7 bytes, CRC-32 0xB0561242",        "Port: LPT1 at 0x378",
    "Device ID:   01: Vantrel QM4870 (Rev 1)",  "Lock Status: No Read Lock, No boot write lock,",
    "             Upper 0 bytes write locked.", "Operation completed successfully!"};

class TarnelcProgress : public TarnelcTest {
 protected:
  void SetUp() override { writeFile("small.hex", hexText(kSmallProgram)); }
};

// A terminal as the image's input is said to be read, and a stop ends its wait.
TEST_F(TarnelcProgress, ATerminalAsTheImagesInputIsSaidToBeReadAndAStopEndsIt) {
  TerminalProgram program(command({"-p", "-"}), 80, true);
  ASSERT_TRUE(program.waitFor(
      "tarnelc: reading the image from standard input, the terminal (Ctrl-D ends it)"));
  ::kill(program.pid(), SIGINT);
  const TerminalProgram::Result r = program.finish();
  EXPECT_EQ(r.status, 1) << r.terminal;
  EXPECT_EQ(r.out, "Stopped while waiting for standard input: the device was not touched.\n");
  EXPECT_FALSE(deviceExists());
}

TEST_F(TarnelcProgress, ATerminalShowsOneLineRedrawnInPlace) {
  const struct {
    unsigned short columns;
    const char* fullText;  // a step text the line shows whole, or null when none fits
    bool timeLeft;         // the estimate of the time left has room
  } cases[] = {{80, "Programming Memory. (Page 0x01)", true}, {40, nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    TerminalProgram program(command({"-p", "@small.hex"}), c.columns, false);
    const TerminalProgram::Result r = program.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(linesOf(r.out), kProgramResult);

    // One line: each report goes back to its start and clears what the last one left.
    ASSERT_FALSE(r.terminal.empty());
    EXPECT_EQ(r.terminal.front(), '\r');
    EXPECT_EQ(r.terminal.back(), '\n');
    EXPECT_EQ(r.terminal.find('\n'), r.terminal.size() - 1) << r.terminal;
    const std::regex redraw(
        R"(\[[#.]{20}\] +([0-9]{1,3})% .* [0-9]+:[0-9]{2}(, [0-9]+:[0-9]{2} left)?\x1B\[K)");
    std::vector<std::string> redraws;
    std::stringstream lines(r.terminal.substr(1, r.terminal.size() - 2));
    for (std::string line; std::getline(lines, line, '\r');) redraws.push_back(line);
    EXPECT_GT(redraws.size(), 5u);
    bool fullTextShown = false;
    bool timeLeftShown = false;
    int before = 0;
    for (const std::string& line : redraws) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(line, m, redraw)) << line;
      // One bar for the whole run: it never goes back and ends full.
      if (!m.empty()) {
        EXPECT_GE(std::stoi(m[1]), before) << line;
        before = std::stoi(m[1]);
        timeLeftShown = timeLeftShown || m[2].matched;
      }
      // Within one row with room for an echoed ^C; the clear takes no room.
      EXPECT_LE(line.size() - 3, c.columns - 3u) << line;
      if (c.fullText != nullptr && line.find(c.fullText) != std::string::npos) {
        fullTextShown = true;
      }
    }
    EXPECT_EQ(fullTextShown, c.fullText != nullptr);
    EXPECT_EQ(timeLeftShown, c.timeLeft);
    EXPECT_EQ(before, 100);
  }
}

TEST_F(TarnelcProgress, ALogGetsOnePlainLinePerStep) {
  const ProgramResult r = runProgram(command({"-p", "@small.hex"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(linesOf(r.out), kProgramResult);
  EXPECT_EQ(linesOf(r.err),
            (std::vector<std::string>{"  0% Checking for device.", "  0% Setting write cycle time.",
                                      "  0% Erasing Memory.", " 92% Setting write cycle time.",
                                      " 92% Programming Memory.", " 99% Verifying.",
                                      "100% Operation completed successfully!"}));
}

TEST_F(TarnelcProgress, AQuestionOnATerminalIsAnsweredOnStandardInput) {
  vtarget::DeviceState state;
  state.flash = flashOf(kSmallProgram);
  saveDevice(state);
  const struct {
    const char* answer;
    int status;
    bool replaced;
  } cases[] = {{"y\n", 0, true}, {"n\n", 2, false}, {"\n", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    writeFile("out.hex", "old\n");
    TerminalProgram program(command({"-r", "@out.hex"}), 80, true);
    ASSERT_TRUE(program.waitFor("overwrite it?\n[y/N] "));
    program.type(c.answer);
    const TerminalProgram::Result r = program.finish();
    EXPECT_EQ(r.status, c.status) << r.terminal;
    std::ifstream in(path("out.hex"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str() != "old\n", c.replaced);
    EXPECT_EQ(r.out.find("Operation completed successfully!") != std::string::npos, c.replaced);
  }
}

TEST_F(TarnelcProgress, ATerminalShowsOneLinePerPortOfAGang) {
  setenv("KESTO_VIRTUAL_TARGET", (path("a.state") + ":" + path("b.state")).c_str(), 1);
  TerminalProgram program(command({"-p", "-l", "1,2", "@small.hex"}), 40, false);
  const TerminalProgram::Result r = program.finish();
  EXPECT_EQ(r.status, 0) << r.terminal;
  const std::vector<std::string> out = linesOf(r.out);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[out.size() - 3], "LPT1: Operation completed successfully!");
  EXPECT_EQ(out[out.size() - 2], "LPT2: Operation completed successfully!");
  EXPECT_EQ(out.back(), "2 of 2 boards passed");

  // A block of one line per port, then each report redraws its port's line in place:
  // up to it, over it, and back below the block.
  const std::string block = "LPT1:\nLPT2:\n";
  ASSERT_EQ(r.terminal.substr(0, block.size()), block);
  const std::regex redraw(R"(\x1B\[([12])A\r(LPT[12]): +[0-9]{1,3}% ([^\x1B]*)\x1B\[K\x1B\[\1B\r)");
  std::string rest = r.terminal.substr(block.size());
  size_t redraws[2] = {0, 0};
  for (std::smatch m; std::regex_search(rest, m, redraw); rest = m.suffix()) {
    ASSERT_EQ(m.position(0), 0) << rest;
    const size_t port = m[1] == "2" ? 0 : 1;  // LPT1 is two lines up, LPT2 one
    EXPECT_EQ(m[2], port == 0 ? "LPT1" : "LPT2");
    // Within one row of the terminal: the text from the carriage return to the clear.
    EXPECT_LE(m.str(0).find('\x1B', 5) - 5, 39u) << m.str(0);
    ++redraws[port];
  }
  EXPECT_TRUE(rest.empty()) << rest;
  EXPECT_GT(redraws[0], 5u);
  EXPECT_GT(redraws[1], 5u);
}

// A station loop on a terminal: the bar while a board runs, the bell for a board that
// failed, and no question waiting on the terminal even with standard input there.
TEST_F(TarnelcProgress, ALoopOnATerminalRingsForAFailedBoardAndAsksNothing) {
  const struct {
    const char* action;
    bool readLocked;
    const char* shown;  // what the terminal shows once the board has ended
    std::string line;
    int status;
  } cases[] = {
      {"-p", false, "] 100% Operation completed successfully!",
       "Board 1: Operation completed successfully!", 0},
      {"-v", true, "\a", "Board 1: Aborted due to read-locked device.", 1},
  };
  const std::string plug = writeFile("board.plug", "");
  deviceOptions("plug=" + plug);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    vtarget::DeviceState state;
    state.flash = flashOf(kSmallProgram);
    if (c.readLocked) state.lockBits = vtarget::wireBits(KESTO_LOCK_READ);
    saveDevice(state);
    TerminalProgram program(command({"--loop", c.action, "@small.hex"}), 80, true);
    const Watchdog watchdog(program.pid(), std::chrono::seconds(120));
    ASSERT_TRUE(program.waitFor(c.shown));
    ::kill(program.pid(), SIGINT);
    const TerminalProgram::Result r = program.finish();
    EXPECT_FALSE(watchdog.fired());
    EXPECT_EQ(r.status, c.status) << r.terminal;
    const std::vector<std::string> out = linesOf(r.out);
    ASSERT_GE(out.size(), 2u) << r.out;
    EXPECT_EQ(out[out.size() - 2], c.line);
    EXPECT_EQ(r.terminal.find('\a') != std::string::npos, c.status != 0) << r.terminal;
    EXPECT_EQ(r.terminal.find("[y/N]"), std::string::npos) << r.terminal;
    EXPECT_EQ(r.terminal.find("a station loop asks nothing") != std::string::npos, c.readLocked)
        << r.terminal;
  }
}

// The question of a file with no data comes before the first board: a loop answers it
// no as well, and ends there.
TEST_F(TarnelcProgress, ALoopAsksNothingBeforeItsFirstBoardEither) {
  writeFile("empty.hex", ":00000001FF\n");
  TerminalProgram program(command({"--loop", "-p", "@empty.hex"}), 80, true);
  const Watchdog watchdog(program.pid(), std::chrono::seconds(120));
  const TerminalProgram::Result r = program.finish();
  EXPECT_FALSE(watchdog.fired());
  EXPECT_EQ(r.status, 2) << r.terminal;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.terminal.find("holds no data"), std::string::npos) << r.terminal;
  EXPECT_NE(r.terminal.find("tarnelc: answered no: a station loop asks nothing (-y answers yes)"),
            std::string::npos)
      << r.terminal;
  EXPECT_EQ(r.terminal.find("[y/N]"), std::string::npos) << r.terminal;
  EXPECT_FALSE(deviceExists());
}

}  // namespace
}  // namespace kesto::test
