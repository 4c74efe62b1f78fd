// build/bin/kesto-program run as a user runs it, against a fresh virtual target:
// programs the committed 8051 examples, reads them back, and fails clearly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/hex_bytes.h"
#include "tests/support/temp_root.h"

extern char** environ;

namespace kesto::test {
namespace {

// The bound the device clock of 14.7456 MHz allows (one eighth), to keep runs short.
constexpr const char* kFastSpi = "1843200";

std::string readText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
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

struct SuccessCase {
  const char* name;
  const char* hexFile;
  const char* lockFlags;
  const char* lockLine;
};

class ProgramsAndReadsBack : public ProgramExample,
                             public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(ProgramsAndReadsBack, TheWholeDevice) {
  const SuccessCase& c = GetParam();
  const std::string input = example(c.hexFile);
  const Outcome r = run({"-s", kFastSpi, "-l", c.lockFlags, input, output()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Device: Vantrel QM4870 (Rev 1), signature 0x01, on LPT1 at 0x378\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Programmed and verified "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(c.lockLine), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("100% Done."), std::string::npos) << r.err;

  // The read-back covers the whole device: the program's bytes, the rest erased.
  const Flash programmed = dataRecords(input);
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

const SuccessCase kSuccessCases[] = {
    {"BlinkUnlocked", "blink.hex", "0",
     "Lock state: 0x00 (read protection off, write protection none, boot block unprotected)\n"},
    {"EchoWriteProtected", "echo.hex", "0x1C",
     "Lock state: 0x1C (read protection off, write protection upper 16384 bytes, boot block "
     "protected)\n"},
};

INSTANTIATE_TEST_SUITE_P(Examples, ProgramsAndReadsBack, ::testing::ValuesIn(kSuccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  const char* options;  // KESTO_VIRTUAL_OPTIONS, or null
  std::vector<std::string> arguments;
  int status;
  const char* message;
};

TEST_F(ProgramExample, FailuresExitNonZeroWithTheReasonAndWriteNoReadBack) {
  const std::string blink = example("blink.hex");
  const std::string outside = file("outside.hex", ":01800000AAD5\n:00000001FF\n");
  const FailureCase cases[] = {
      {"no device",
       "absent",
       {blink, output()},
       1,
       "kesto-program: no device answered: check the cable, the target's power and its clock "
       "(0x80000005)\n"},
      {"stuck bit",
       "stuck=0x0000:0x01",
       {"-s", kFastSpi, blink, output()},
       1,
       "kesto-program: verify failed: a device byte differs from the HEX file (0x80000004)\n"},
      {"missing file", nullptr, {path("none.hex"), output()}, 1, "cannot be found!"},
      {"data above the flash",
       nullptr,
       {outside, output()},
       1,
       "has data above 0x7FFF, outside the device's flash\n"},
      {"no such port",
       nullptr,
       {"-p", "2", blink, output()},
       1,
       "kesto-program: there is no parallel port LPT2\n"},
      {"clock too low",
       nullptr,
       {"-c", "2.5", blink, output()},
       2,
       "kesto-program: the clock must be 3 to 24 MHz\n"},
      {"bad lock flags",
       nullptr,
       {"-l", "0x20", blink, output()},
       2,
       "kesto-program: lock flags are 0 to 0x1F\n"},
      {"no output file",
       nullptr,
       {blink},
       2,
       "kesto-program: give an input and an output HEX file\n"},
      // Programmed, verified and locked, but a read-protected device reads as 0x00.
      {"read-protected device",
       nullptr,
       {"-s", kFastSpi, "-l", "0x0F", blink, output()},
       1,
       "Lock state: 0x0F (read protection on, write protection all memory, boot block "
       "unprotected)\n"},
      {"read-protected device said so",
       nullptr,
       {"-s", kFastSpi, "-l", "0x0F", blink, output()},
       1,
       "kesto-program: the device is read-protected; it cannot be read back into "},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.arguments, c.options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << r.err << r.out;
    EXPECT_FALSE(std::ifstream(output()).good());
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
      {path("no folder/readback.hex"), "No such file or directory"},
      {folder, "not a regular file"},
      {dangling, "No such file or directory"},
      {"/dev/null", "not a regular file"},
  };
  for (const auto& c : cases) {
    const Outcome r = run({example("blink.hex"), c.output});
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.err, "kesto-program: the read-back file " + c.output +
                         " cannot be written: " + c.cause + "\n");
    // The device was never touched: its state file was not even made.
    EXPECT_FALSE(std::filesystem::exists(target())) << c.output;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// A device whose state cannot be saved (the disk full, here a file size limit below
// the state file's) stops answering, and the run fails instead of reporting success.
TEST_F(ProgramExample, ADeviceThatCannotSaveItsStateFailsTheRun) {
  ASSERT_EQ(std::system((std::string(KESTO_VTARGET_TOOL) + " init " + target()).c_str()), 0);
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
