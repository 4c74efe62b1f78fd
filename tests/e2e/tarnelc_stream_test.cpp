// tarnelc with "-" as its file against the virtual target: a read's image on standard
// output byte for byte with every line of text on standard error, and program and
// verify from standard input in each format; and the options of a read's file refused
// where they mean nothing.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"

namespace kesto::test {
namespace {

// CRC-32 as zip computes it, bit by bit.
uint32_t crc32Of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string imageLine(const std::string& bytes) {
  char line[64];
  std::snprintf(line, sizeof line, "Image: %zu bytes, CRC-32 0x%08X", bytes.size(), crc32Of(bytes));
  return line;
}

// One S-record of the type with a 16-bit address.
std::string srecord(char type, unsigned address, const std::string& bytes) {
  std::string record = std::string("S") + type;
  unsigned sum = 0;
  const auto add = [&](unsigned byte) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte & 0xFF);
    record += digits;
    sum += byte & 0xFF;
  };
  add(static_cast<unsigned>(bytes.size()) + 3);
  add(address >> 8);
  add(address);
  for (const char c : bytes) add(static_cast<uint8_t>(c));
  add(~sum);
  return record + "\n";
}

// The bytes from address 0 as S-records of 16 bytes, with header, count and end.
std::string srecordsOf(const std::string& bytes) {
  std::string text = srecord('0', 0, "");
  unsigned records = 0;
  for (size_t at = 0; at < bytes.size(); at += 16, ++records) {
    text += srecord('1', static_cast<unsigned>(at), bytes.substr(at, 16));
  }
  return text + srecord('5', records, "") + srecord('9', 0, "");
}

class TarnelcStreams : public TarnelcTest {
 protected:
  void SetUp() override {
    vtarget::DeviceState state;
    state.flash = flashOf(kSmallProgram);
    saveDevice(state);
  }
  // The device's bytes first ... last.
  std::string flash(size_t first, size_t last) const {
    const vtarget::Flash f = device().flash;
    return std::string(f.begin() + first, f.begin() + last + 1);
  }
};

// What standard output must hold after a read to "-", from the device's bytes.
enum class Expected { kHexWhole, kBinaryWhole, kBinaryFrom0x80Trimmed, kSrecTrimmed };

struct StdoutCase {
  const char* name;
  std::vector<std::string> arguments;
  Expected expected;
  std::string noun;  // of the line that tells where the file went
};

class TarnelcReadToStdout : public TarnelcStreams,
                            public ::testing::WithParamInterface<StdoutCase> {};

TEST_P(TarnelcReadToStdout, GivesExactlyTheImageAndEveryLineOnStandardError) {
  const StdoutCase& c = GetParam();
  const ProgramResult r = runProgram(command(c.arguments));
  ASSERT_EQ(r.status, 0) << r.err;

  std::string bytes;  // what the file holds, in address order
  std::string image;  // the file itself
  switch (c.expected) {
    case Expected::kHexWhole:
      bytes = flash(0, 0x7FFF);
      image = hexText({{0, std::vector<uint8_t>(bytes.begin(), bytes.end())}});
      break;
    case Expected::kBinaryWhole:
      bytes = image = flash(0, 0x7FFF);
      break;
    case Expected::kBinaryFrom0x80Trimmed:
      bytes = image = flash(0x80, 0x83);
      break;
    case Expected::kSrecTrimmed:
      bytes = flash(0, 0x83);
      image = srecordsOf(bytes);
      break;
  }
  EXPECT_EQ(r.out, image);
  for (const std::string& line :
       {std::string("Port: LPT1 at 0x378"), std::string("Device ID:   01: Vantrel QM4870 (Rev 1)"),
        imageLine(bytes), c.noun + " written to standard output",
        std::string("Operation completed successfully!")}) {
    EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << "missing: " << line << "\n" << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, TarnelcReadToStdout,
    ::testing::Values(
        StdoutCase{"IntelHexUnlessAsked", {"-r", "-"}, Expected::kHexWhole, "HEX-file"},
        StdoutCase{
            "BinaryWhole", {"-r", "-", "--format", "bin"}, Expected::kBinaryWhole, "Binary file"},
        StdoutCase{"BinaryFromItsOffsetTrimmed",
                   {"-r", "--format=bin", "--offset", "0x80", "--trim", "-"},
                   Expected::kBinaryFrom0x80Trimmed,
                   "Binary file"},
        StdoutCase{"SRecordsTrimmed",
                   {"--read", "--trim", "--format", "srec", "-"},
                   Expected::kSrecTrimmed,
                   "S-record file"}),
    [](const ::testing::TestParamInfo<StdoutCase>& info) { return info.param.name; });

// Quiet, a read to standard output says only its result there: no question either, and
// a file named "-" in the folder it runs in stays as it was.
TEST_F(TarnelcStreams, QuietReadToStdoutSaysOnlyTheResultAndLeavesAFileNamedDash) {
  writeFile("-", "kept\n");
  std::vector<std::string> line = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", path("")};
  for (const std::string& word : command({"-r", "-q", "--trim", "--format", "bin", "-"})) {
    line.push_back(word);
  }
  const ProgramResult r = runProgram(line);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, flash(0, 0x83));
  EXPECT_EQ(r.err, "Operation completed successfully!\n");
  std::ifstream kept(path("-"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept\n");
}

// tarnelc started with standard input and output closed: no file it opens takes their
// place, so a read to standard output is refused instead of going nowhere, and what was
// meant for standard error never reaches the log.
TEST_F(TarnelcStreams, ClosedStandardDescriptorsAreNeverTakenByTheFilesItOpens) {
  const auto closed = [&](const char* redirections, const std::vector<std::string>& arguments) {
    std::vector<std::string> line = {"/bin/sh", "-c",
                                     std::string("exec \"$0\" \"$@\" ") + redirections};
    for (const std::string& word : command(arguments)) line.push_back(word);
    return runProgram(line);
  };
  const ProgramResult read = closed("<&- >&-", {"-r", "--trim", "--format", "bin", "-"});
  EXPECT_EQ(read.status, 2) << read.err;
  EXPECT_NE(read.err.find("\"(standard output)\" cannot be written: Bad file descriptor."),
            std::string::npos)
      << read.err;
  writeFile("small.hex", hexText(kSmallProgram));
  const ProgramResult program = closed("<&- >&- 2>&-", {"-p", "@small.hex", "--log", "@line.log"});
  EXPECT_EQ(program.status, 0);
  std::ifstream log(path("line.log"));
  std::vector<std::string> lines;
  for (std::string text; std::getline(log, text);) lines.push_back(text);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(nlohmann::ordered_json::parse(lines[0])["action"], "program");
}

struct StdinCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  Blocks device;  // what the erased device holds after programming
};

std::string bytesText(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

const std::string kSmallSrecords = srecord('1', 0x0000, bytesText({0x02, 0x00, 0x80})) +
                                   srecord('1', 0x0080, bytesText({0x80, 0xFE, 0x12, 0x34})) +
                                   srecord('9', 0, "");

class TarnelcProgramFromStdin : public TarnelcStreams,
                                public ::testing::WithParamInterface<StdinCase> {};

TEST_P(TarnelcProgramFromStdin, ProgramsWhatStandardInputHolds) {
  const StdinCase& c = GetParam();
  const ProgramResult r = runProgram(command(c.arguments), c.input);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(linesOf(r.out).back(), "Operation completed successfully!") << r.out;
  EXPECT_TRUE(device().flash == flashOf(c.device));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TarnelcProgramFromStdin,
    ::testing::Values(
        StdinCase{"IntelHexFromItsFirstBytes", {"-p", "-"}, hexText(kSmallProgram), kSmallProgram},
        StdinCase{"SRecordsFromTheirFirstBytes", {"-p", "-"}, kSmallSrecords, kSmallProgram},
        StdinCase{"SRecordsNamed", {"-p", "--format", "srec", "-"}, kSmallSrecords, kSmallProgram},
        StdinCase{"BinaryAtItsOffset",
                  {"-p", "--format", "bin", "--offset", "0x80", "-"},
                  bytesText({0x80, 0xFE, 0x12, 0x34}),
                  {{0x80, {0x80, 0xFE, 0x12, 0x34}}}},
        // Its first byte is HEX's start code: only --format tells it is binary.
        StdinCase{"BinaryNamedThatLooksLikeHex",
                  {"-p", "--format", "bin", "-"},
                  bytesText({':', 0x00, 0x01}),
                  {{0x00, {':', 0x00, 0x01}}}}),
    [](const ::testing::TestParamInfo<StdinCase>& info) { return info.param.name; });

TEST_F(TarnelcStreams, VerifyFromStdinTellsTheImageAndComparesIt) {
  const ProgramResult same = runProgram(command({"-v", "-"}), kSmallSrecords);
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(linesOf(same.out).front(), "Image: 7 bytes, CRC-32 0xB0561242");
  const ProgramResult differs = runProgram(
      command({"-v", "-q", "-"}), srecord('1', 0x81, std::string(1, '\0')) + srecord('9', 0, ""));
  EXPECT_EQ(differs.status, 1) << differs.err;
  EXPECT_EQ(linesOf(differs.out).back(), "Verify failed!");
}

TEST_F(TarnelcStreams, StdinThatIsNotAProperFileIsRefusedByItsName) {
  const std::string before = deviceFile();
  const ProgramResult r = runProgram(command({"-p", "-"}), "S1060000020080F8\nS9030000FC\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Error parsing S-record file \"(standard input)\"!\nIt is not a proper "
                       "S-record file.\n(standard input): line 1: checksum mismatch (77 != F8)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(deviceFile(), before);
}

// Whether the process has its handler for SIGINT in place, from /proc.
bool catchesInterrupt(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
    }
  }
  return false;
}

// A stop ends a wait on something outside the run at once, before the device: standard
// input that stays open and unwritten, the serial file's lock held by another process.
TEST_F(TarnelcStreams, AStopEndsAWaitBeforeTheDeviceAndSaysItWasNotTouched) {
  writeFile("small.hex", hexText(kSmallProgram));
  writeFile("serial.txt", "1000\n");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool lockSerialFile;
    std::string line;
  } cases[] = {
      {"StandardInputNotYetWritten",
       {"-p", "-"},
       false,
       "Stopped while waiting for standard input: the device was not touched."},
      {"SerialFileLockedByAnother",
       {"-p", "--serial", "0x7FF0:2:be", "--serial-file", "@serial.txt", "@small.hex"},
       true,
       "Stopped while waiting for the serial number file: the device was not changed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = deviceFile();
    const int held = ::open(path("serial.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    if (c.lockSerialFile) {
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    RunningProgram program(command(c.arguments));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!catchesInterrupt(program.pid()) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Well into its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(program.pid(), SIGINT);
    std::string line;
    do {
      line = program.readLine();
    } while (!line.empty() && line != c.line);
    EXPECT_EQ(line, c.line);
    const ProgramResult r = program.finish();
    ::close(held);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(deviceFile(), before);
    std::ifstream numbers(path("serial.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(numbers), {}), "1000\n");
  }
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;
};

class TarnelcReadOptionsRefused : public TarnelcStreams,
                                  public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TarnelcReadOptionsRefused, WithExitCodeTwoAndTheDeviceUntouched) {
  const std::string before = deviceFile();
  const ProgramResult r = runProgram(command(GetParam().arguments));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tarnelc: " + GetParam().message + "\nTry 'tarnelc --help'.\n");
  EXPECT_EQ(deviceFile(), before);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, TarnelcReadOptionsRefused,
    ::testing::Values(
        RefusedCase{"TrimWithProgram", {"-p", "--trim", "-"}, "--trim goes with -r only"},
        RefusedCase{"TrimWithVerify", {"-v", "-", "--trim"}, "--trim goes with -r only"},
        RefusedCase{"TrimWithErase", {"-e", "--trim"}, "--trim goes with -r only"},
        RefusedCase{"TrimWithInfo", {"-i", "--trim"}, "--trim goes with -r only"},
        RefusedCase{"TrimWithTheFlashTest", {"-t", "--trim"}, "--trim goes with -r only"},
        RefusedCase{"TrimTakesNoValue", {"-r", "--trim=yes", "-"}, "--trim takes no value"},
        RefusedCase{
            "FormatWithInfo", {"-i", "--format", "srec"}, "--format goes with -p, -v and -r only"},
        RefusedCase{"OffsetWithTheFlashTest",
                    {"-t", "--offset", "0"},
                    "--offset goes with -p, -v and -r only"},
        RefusedCase{"OffsetOfAHexRead",
                    {"-r", "--format", "hex", "--offset", "16", "-"},
                    "--offset places binary files only"},
        RefusedCase{"ReadToStdoutOnSeveralPorts",
                    {"-r", "-l", "1,2", "-"},
                    "-r reads one device into one HEX file: give -l one port"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kesto::test
