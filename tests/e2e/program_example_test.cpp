// build/bin/kesto-program run as a user runs it, against a fresh virtual target:
// programs the committed 8051 examples through the library's run, reads them back,
// and fails clearly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/hex_bytes.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/terminal_program.h"
#include "tests/support/temp_root.h"

extern char** environ;

namespace kesto::test {
namespace {

// The bound the device clock of 14.7456 MHz allows (one eighth), to keep runs short.
constexpr const char* kFastSpi = "1843200";
const std::string kDevice = "Device: Vantrel QM4870 (Rev 1), signature 0x01, on LPT1 at 0x378\n";
// The last bar of a run that succeeded.
const std::string kDone = "100% Operation completed successfully!";
const std::string kNoDeviceInformation = "kesto-program: Unable to obtain device information!\n";

std::string readText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The two lines that follow a programming, from the device's lock status lines.
std::string lockState(const std::string& first, const std::string& second) {
  return "Lock state: " + first + "\n            " + second + "\n";
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class ProgramExample : public ::testing::Test {
 protected:
  std::string target() const { return root_.file("target.state"); }
  std::string output() const { return root_.file("readback.hex"); }
  std::string example(const char* name) const {
    return std::string(KESTO_EXAMPLES_DIR) + "/" + name;
  }
  std::string path(const std::string& name) const { return root_.file(name); }
  std::string file(const std::string& name, const std::string& text) const {
    std::ofstream(root_.file(name)) << text;
    return root_.file(name);
  }
  // The device's whole flash, as the virtual target's tool dumps it.
  Flash deviceFlash() const {
    const std::string dump = path("dump.hex");
    const std::string command =
        std::string(KESTO_VTARGET_TOOL) + " dump '" + target() + "' > '" + dump + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dataRecords(dump);
  }
  void vtarget(const std::string& arguments) const {
    const std::string command = std::string(KESTO_VTARGET_TOOL) + " " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // The program's command line with the environment of run(), for a RunningProgram.
  std::vector<std::string> command(const std::vector<std::string>& arguments) const {
    std::vector<std::string> c{"/usr/bin/env", "-u", "KESTO_VIRTUAL_OPTIONS",
                               "KESTO_VIRTUAL_TARGET=" + target(), KESTO_PROGRAM};
    c.insert(c.end(), arguments.begin(), arguments.end());
    return c;
  }

  // Runs the program with KESTO_ROOT and the state file of this test; options, when
  // given, become KESTO_VIRTUAL_OPTIONS.
  Outcome run(const std::vector<std::string>& arguments, const char* options = nullptr) const {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "KESTO_VIRTUAL_", 14) != 0) env.emplace_back(*e);
    }
    env.push_back("KESTO_VIRTUAL_TARGET=" + target());
    if (options != nullptr) env.push_back(std::string("KESTO_VIRTUAL_OPTIONS=") + options);
    std::vector<std::string> args{KESTO_PROGRAM};
    args.insert(args.end(), arguments.begin(), arguments.end());

    const std::string outFile = root_.file("stdout");
    const std::string errFile = root_.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, KESTO_PROGRAM, &actions, nullptr, pointers(args).data(),
                                    pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << std::strerror(spawned);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    return {spawned == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(outFile),
            readText(errFile)};
  }

 private:
  static std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
  }

  TempRoot root_;
};

const char* const kUnlocked[2] = {"No Read Lock, No boot write lock,",
                                  "Upper 0 bytes write locked."};

struct SuccessCase {
  const char* name;
  const char* hexFile;
  const char* lockFlags;
  const char* const* lockLines;  // the device's lock status after programming
  const char* before;            // text put before the file's records, or null
  bool oldReadBack;              // OUTPUT.hex is there already: it is replaced unasked
};

void PrintTo(const SuccessCase& c, std::ostream* out) {
  *out << c.name;
}

class ProgramsAndReadsBack : public ProgramExample,
                             public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(ProgramsAndReadsBack, TheWholeDevice) {
  const SuccessCase& c = GetParam();
  std::string input = example(c.hexFile);
  if (c.before != nullptr) input = file("input.hex", c.before + readText(input));
  if (c.oldReadBack) file("readback.hex", ":0100000055AA\n:00000001FF\n");
  const Outcome r = run({"-s", kFastSpi, "-l", c.lockFlags, input, output()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kDevice + "Programmed and verified " + input + "\n" +
                       lockState(c.lockLines[0], c.lockLines[1]) + "Read the device back into " +
                       output() + "\n");
  // Both runs, program-and-verify and read, end their bar with the run's result; no
  // question or problem was told.
  EXPECT_EQ(occurrences(r.err, kDone), 2u) << r.err;
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  // Off a terminal the bar is a line per step, never drawn over, and only the second run's
  // start takes it back.
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  int last = 0, backwards = 0;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '[' || line.find("% ") == std::string::npos) continue;
    const int percent = std::stoi(line.substr(line.find(']') + 1));
    backwards += percent < last;
    last = percent;
  }
  EXPECT_EQ(backwards, 1) << r.err;
  const std::string warning =
      "kesto-program: warning: " + input + ": 4 characters between records skipped, from line 1\n";
  EXPECT_EQ(r.err.find(warning) != std::string::npos, c.before != nullptr) << r.err;

  // The read-back covers the whole device: the program's bytes, the rest erased.
  const Flash programmed = dataRecords(example(c.hexFile));
  const Flash readBack = dataRecords(output());
  size_t programBytes = 0;
  for (size_t a = 0; a < kFlashSize; ++a) {
    ASSERT_TRUE(readBack[a].has_value()) << "address " << a << " not read back";
    const uint8_t expected = programmed[a].value_or(0xFF);
    ASSERT_EQ(*readBack[a], expected) << "address " << a;
    if (programmed[a]) ++programBytes;
  }
  EXPECT_GT(programBytes, 64u);
}

const char* const kEchoLocked[2] = {"No Read Lock,  boot write lock,",
                                    "Upper 16384 bytes write locked."};

const SuccessCase kSuccessCases[] = {
    {"BlinkUnlocked", "blink.hex", "0", kUnlocked, nullptr, false},
    {"EchoWriteProtected", "echo.hex", "0x1C", kEchoLocked, nullptr, false},
    {"BlinkOverAnOldReadBack", "blink.hex", "0", kUnlocked, nullptr, true},
    {"BlinkAfterTextBetweenRecords", "blink.hex", "0", kUnlocked, "junk\n", false},
};

INSTANTIATE_TEST_SUITE_P(Examples, ProgramsAndReadsBack, ::testing::ValuesIn(kSuccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  const char* options;  // KESTO_VIRTUAL_OPTIONS, or null
  std::vector<std::string> arguments;
  int status;
  std::string message;       // in what it wrote, stdout and stderr
  bool refusedBeforeDriver;  // the device's state file was not even made
};

// On a terminal each run's bar is one line drawn over in place, from its first step to
// the run's result, never going back, and ended by a line feed.
TEST_F(ProgramExample, OnATerminalEachRunsBarIsOneLineRedrawnThatNeverGoesBack) {
  TerminalProgram program(command({"-s", kFastSpi, example("blink.hex"), output()}), 80, false);
  const TerminalProgram::Result r = program.finish();
  ASSERT_EQ(r.status, 0) << r.terminal;
  std::vector<std::string> bars;
  std::istringstream lines(r.terminal);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("\r[")) bars.push_back(line);
  }
  // Program-and-verify, then the read.
  ASSERT_EQ(bars.size(), 2u) << r.terminal;
  for (const std::string& bar : bars) {
    SCOPED_TRACE(bar);
    int last = 0, draws = 0;
    for (size_t at = bar.find('\r'); at != std::string::npos; at = bar.find('\r', at + 1)) {
      const int percent = std::stoi(bar.substr(bar.find(']', at) + 1));
      EXPECT_GE(percent, last);
      last = percent;
      ++draws;
    }
    EXPECT_GT(draws, 2);
    EXPECT_NE(bar.substr(bar.rfind('\r')).find(kDone), std::string::npos);
  }
}

TEST_F(ProgramExample, FailuresExitNonZeroWithTheReasonAndWriteNoReadBack) {
  const std::string blink = example("blink.hex");
  const std::string outside = file("outside.hex", ":01800000AAD5\n:00000001FF\n");
  const std::string empty = file("empty.hex", ":00000001FF\n");
  const std::string broken = file("broken.hex", ":0100000002FE\n:00000001FF\n");
  const std::string badClock =
      "Input Error!: The given device clock frequency is incorrect.\nThe clock frequency must be "
      "between 3 and 24 MHz.\nusage: kesto-program ";
  const FailureCase cases[] = {
      {"no device",
       "absent",
       {blink, output()},
       1,
       "Device Error!: Unable to contact a device on parallel port!\n" + kNoDeviceInformation,
       false},
      {"stuck bit",
       "stuck=0x0000:0x01",
       {"-s", kFastSpi, blink, output()},
       1,
       "kesto-program: Verify failed!\n",
       false},
      {"missing file",
       nullptr,
       {path("none.hex"), output()},
       1,
       "Input Error!: Unable to find the specified HEX-file.\n",
       true},
      {"not a HEX file",
       nullptr,
       {broken, output()},
       1,
       "Error parsing hexfile \"" + broken + "\"!\nIt is not a proper HEX-file.",
       true},
      {"empty file, not programmed",
       nullptr,
       {empty, output()},
       1,
       "Input Error!: The HEX-file \"" + empty +
           "\" holds no data: programming only erases the device, verifying checks "
           "nothing.\nGo on anyway? no\n",
       true},
      {"data above the flash",
       nullptr,
       {outside, output()},
       1,
       "Input Error!: The HEX-file \"" + outside +
           "\" holds data at 0x8000, above the device's flash (0x0000 to 0x7FFF).\n",
       true},
      {"no such port",
       nullptr,
       {"-p", "2", blink, output()},
       1,
       "Device Error!: There is no parallel port LPT2.\n" + kNoDeviceInformation,
       false},
      {"clock too low", nullptr, {"-c", "2.5", blink, output()}, 2, badClock, true},
      {"clock too high", nullptr, {"-c", "24.5", blink, output()}, 2, badClock, true},
      {"clock not a number",
       nullptr,
       {"-c", "14.7MHz", blink, output()},
       2,
       "kesto-program: the clock must be a number of MHz\nusage: kesto-program ",
       true},
      {"bad lock flags",
       nullptr,
       {"-l", "0x20", blink, output()},
       2,
       "kesto-program: lock flags are 0 to 0x1F\n",
       true},
      {"unknown option",
       nullptr,
       {"-x", "1", blink, output()},
       2,
       "kesto-program: unknown option\n",
       true},
      {"no output file",
       nullptr,
       {blink},
       2,
       "kesto-program: give an input and an output HEX file\n",
       true},
      // Programmed, verified and locked, but a read-protected device reads as 0x00.
      {"read-protected device",
       nullptr,
       {"-s", kFastSpi, "-l", "0x0F", blink, output()},
       1,
       lockState(" Read Lock, No boot write lock,", "Upper 32768 bytes write locked."),
       false},
      {"read-protected device said so",
       nullptr,
       {"-s", kFastSpi, "-l", "0x0F", blink, output()},
       1,
       "Error!: The device has read lock enabled.\nAttempt to perform action anyway? no\n"
       "kesto-program: Aborted due to read-locked device.\n",
       false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(target());
    const Outcome r = run(c.arguments, c.options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << r.err << r.out;
    EXPECT_EQ(r.out.find("Read the device back"), std::string::npos) << r.out;
    EXPECT_FALSE(std::ifstream(output()).good());
    if (c.refusedBeforeDriver) {
      EXPECT_FALSE(std::filesystem::exists(target()));
    }
  }
}

TEST_F(ProgramExample, AReadBackFileThatCannotBeWrittenStopsItBeforeTheDevice) {
  const std::string folder = path("folder.hex");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string dangling = path("dangling.hex");
  std::filesystem::create_symlink("absent/readback.hex", dangling);
  const struct {
    std::string output;
    std::string cause;
  } cases[] = {
      {path("no folder/readback.hex"),
       "folder " + path("no folder") + ": No such file or directory"},
      {folder, "it is a folder"},
      {dangling, "it is a link to nothing"},
  };
  for (const auto& c : cases) {
    const Outcome r = run({example("blink.hex"), c.output});
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.err, "Input Error!: The HEX-file \"" + c.output +
                         "\" cannot be written: " + c.cause + ".\n");
    EXPECT_EQ(r.out, "");
    // The device was never touched: its state file was not even made.
    EXPECT_FALSE(std::filesystem::exists(target())) << c.output;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// The run patches a boot loader in the image for the clock given: programmed, verified
// and read back with the patch.
TEST_F(ProgramExample, ABootLoaderIsPatchedForTheClockGiven) {
  const std::vector<uint8_t> id = {'Q', 'M', '4', '8', '7', '0', '_', 'B',
                                   'O', 'O', 'T', ' ', '1', '.', '0', 0x00};
  const std::string loader = file("loader.hex", hexText({{57, {0x00, 0x00}}, {107, id}}));
  const Outcome r = run({"-c", "24", "-s", "3000000", loader, output()}, "clock=24");
  ASSERT_EQ(r.status, 0) << r.err;
  const Flash readBack = dataRecords(output());
  // 24 MHz: 38400 baud, timer reload 0xF6; the clock byte 24 / 0.8 + 1.
  EXPECT_EQ(readBack[57], 0xF6);
  EXPECT_EQ(readBack[58], 31);
  const uint8_t overwrite[] = {0x00, 0x78, 0x46, 0x46, '7'};
  for (size_t i = 0; i < sizeof overwrite; ++i) {
    EXPECT_EQ(readBack[107 + i], overwrite[i]) << "address " << 107 + i;
  }
}

// Ctrl-C answers the run's progress with a stop: the transaction ends at its next step,
// the device is released with what it had done, and nothing is read back.
TEST_F(ProgramExample, CtrlCStopsProgrammingAtTheNextStep) {
  const std::string zeros = file("zeros.hex", hexText({{0x0000, std::vector<uint8_t>(0x8000, 0)}}));
  vtarget("init '" + target() + "'");
  vtarget("load '" + target() + "' '" + zeros + "'");
  const std::string whole =
      file("whole.hex", hexText({{0x0000, std::vector<uint8_t>(0x8000, 0x5A)}}));
  RunningProgram program(command({whole, output()}));
  ASSERT_TRUE(program.awaitError("Programming Memory."));
  ASSERT_EQ(::kill(program.pid(), SIGINT), 0);

  const ProgramResult r = program.finish();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("\nkesto-program: User aborted action!\nDevice in unknown state.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, kDevice);
  EXPECT_FALSE(std::ifstream(output()).good());
  // Erased, then stopped between two pages: a run of whole pages programmed, the rest
  // erased, as the device saved it when the port was released.
  const Flash flash = deviceFlash();
  constexpr size_t kPageSize = 128;
  size_t programmed = 0;
  while (programmed < kFlashSize && flash[programmed] == 0x5A) ++programmed;
  EXPECT_EQ(programmed % kPageSize, 0u);
  EXPECT_LT(programmed, kFlashSize);
  for (size_t a = programmed; a < kFlashSize; ++a) ASSERT_EQ(flash[a], 0xFF) << "address " << a;
}

// A device whose state cannot be saved (the disk full, here a file size limit below
// the state file's) stops answering, and the run fails instead of reporting success.
TEST_F(ProgramExample, ADeviceThatCannotSaveItsStateFailsTheRun) {
  vtarget("init " + target());
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // inherited: writes fail instead
  rlimit limit = saved;
  limit.rlim_cur = 16384;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const Outcome r = run({"-s", kFastSpi, example("blink.hex"), output()});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("cannot save virtual target state file \"" + target()), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("the device answers no more"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Programmed and verified"), std::string::npos) << r.out;
  EXPECT_FALSE(std::ifstream(output()).good());
}

}  // namespace
}  // namespace kesto::test
