// tarnelc -V against virtual targets: the SPI clock the board's link gave its run, on the
// line -V adds and in the log's spi_hz; -VV's step lines; -q and the plain run without
// the line.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/log_records.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"

namespace kesto::test {
namespace {

class TarnelcVerbose : public TarnelcTest {
 protected:
  TarnelcVerbose() { writeFile("small.hex", hexText(kSmallProgram)); }

  // The SPI clock line's two figures; none when there is no such line.
  static std::vector<std::pair<uint32_t, uint32_t>> clockLines(const std::string& out) {
    std::vector<std::pair<uint32_t, uint32_t>> found;
    const std::regex line(R"(SPI clock: (\d+) Hz, bound (\d+) Hz)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
      found.emplace_back(std::stoul((*it)[1]), std::stoul((*it)[2]));
    }
    return found;
  }
};

// The ftdi cable's clock is its divisor's: 30 MHz over a whole number, the fastest at or
// below the bound (280 kHz takes 108, 277777 Hz); the parallel port's what its words
// took, never above the bound nor faster than the fastest period the device saw.
TEST_F(TarnelcVerbose, TheSpiClockTheLinkGaveIsPrintedAndLogged) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    uint32_t bound;
    uint32_t exact;  // 0: measured on the host
  } cases[] = {
      {"lpt", {}, 300000, 0},
      {"ftdi below the bound", {"--cable", "ftdi", "--spi-hz", "280000"}, 280000, 277777},
      {"ftdi at 3 MHz", {"--cable", "ftdi", "--spi-hz", "3000000", "-c", "24"}, 3000000, 3000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path("runs.log").c_str());
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-V", "--log", "@runs.log", "-p", "@small.hex"});
    const ProgramResult run = runProgram(command(arguments));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto lines = clockLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    const auto [hz, bound] = lines[0];
    EXPECT_EQ(bound, c.bound);
    if (c.exact != 0) {
      EXPECT_EQ(hz, c.exact);
    } else {
      EXPECT_LE(hz, c.bound);
      const uint64_t shortest = device().statistics.shortestPeriodNs;
      EXPECT_LE(static_cast<double>(hz), 1.01e9 / static_cast<double>(shortest))
          << "an average clock above the fastest period the device saw";
      EXPECT_GT(hz, c.bound / 100);
    }
    const std::vector<nlohmann::ordered_json> records = logRecords(path("runs.log"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["spi_hz"], hz);
  }
}

// The line is -V's: a plain run and a quiet one leave it out, and log the clock all the
// same; a run that never reaches the device run logs none.
TEST_F(TarnelcVerbose, OnlyVerboseShowsTheClockAndOnlyADeviceRunHasOne) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool line;
    bool logged;
  } cases[] = {
      {"plain", {"-v", "@small.hex"}, false, true},
      {"quiet", {"-q", "-V", "-v", "@small.hex"}, false, true},
      {"verbose", {"-V", "-v", "@small.hex"}, true, true},
      {"device information", {"-V", "-i"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path("runs.log").c_str());
    std::vector<std::string> arguments = {"--log", "@runs.log"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramResult run = runProgram(command(arguments));
    EXPECT_EQ(clockLines(run.out).size(), c.line ? 1u : 0u) << run.out;
    const std::vector<nlohmann::ordered_json> records = logRecords(path("runs.log"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["spi_hz"].is_number_unsigned(), c.logged) << records[0];
    EXPECT_EQ(records[0]["spi_hz"].is_null(), !c.logged) << records[0];
  }
}

// -VV: each step on a line of its own in the run's order, a step that goes on (a page's
// several reports) not repeated, and the clock line too.
TEST_F(TarnelcVerbose, TwiceShowsEachStepOnItsOwnLine) {
  const ProgramResult run = runProgram(command({"-VV", "-p", "@small.hex"}));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  const std::vector<std::string> steps = {"Checking for device.", "Setting write cycle time.",
                                          "Erasing Memory.", "Programming Memory. (Page 0x00)",
                                          "Verifying (Page 0x00)."};
  size_t at = 0;
  for (const std::string& step : steps) {
    const auto found = std::find(lines.begin() + static_cast<long>(at), lines.end(), step);
    ASSERT_NE(found, lines.end()) << step << "\n" << run.out;
    at = static_cast<size_t>(found - lines.begin()) + 1;
  }
  EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << run.out;
  EXPECT_EQ(clockLines(run.out).size(), 1u) << run.out;
  // No progress bar beside them.
  EXPECT_EQ(run.err.find('%'), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kesto::test
