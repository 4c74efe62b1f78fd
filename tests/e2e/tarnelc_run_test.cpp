// tarnelc's command lines against the virtual target: exit code, standard output, what
// standard error says, and what the device and the read-back file hold afterwards.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"
#include "vtarget/hex_file.h"
#include "vtarget/lock_bits.h"

namespace kesto::test {
namespace {

// The device before the run.
enum class Before { kNone, kSmall, kDiffering, kReadLocked, kAllLocked };
// The device after it: kUntouched keeps its state file as it was (absent stays absent);
// kUnchanged has been used but holds what it held; kSmall holds the small program.
enum class After { kUntouched, kUnchanged, kSmall, kBlank, kNotChecked };
// The read-back file out.hex after the run.
enum class Output { kAbsent, kOld, kDeviceContents };

struct RunCase {
  const char* name;
  Before before;
  bool existingOutput;  // out.hex holds an old text before the run
  const char* options;  // for the virtual target, beside its fast clock
  std::vector<std::string> arguments;
  int status;
  std::vector<std::string> out;  // every line of standard output
  std::vector<std::string> err;  // texts standard error holds, in this order
  After after;
  uint8_t lockFlags;  // the device's lock flags after kSmall or kBlank
  Output output;
};

const std::string kPort = "Port: LPT1 at 0x378";
const std::string kImage = "Image: 7 bytes, CRC-32 0xB0561242";  // the small program's
const std::string kEmptyImage = "Image: 0 bytes, CRC-32 0x00000000";
const std::string kReadImage = "Image: 32768 bytes, CRC-32 0x4162DCA9";  // the small program read
const std::string kId = "Device ID:   01: Vantrel QM4870 (Rev 1)";
const std::string kUnlocked = "Lock Status: No Read Lock, No boot write lock,";
const std::string kNoneWriteLocked = "             Upper 0 bytes write locked.";
const std::string kReadLocked = "Lock Status:  Read Lock, No boot write lock,";
const std::string kSuccess = "Operation completed successfully!";
const std::string kReadLockQuestion =
    "Error!: The device has read lock enabled.\nAttempt to perform action anyway?\n";
const std::string kAnsweredNo =
    "tarnelc: answered no: standard input is not a terminal (-y answers yes)\n";
const std::string kAnsweredYes = "tarnelc: answered yes (-y)\n";
const std::string kOverwriteQuestion =
    "Input Error!: The specified HEX-file already exists.\n Are you sure you want to overwrite "
    "it?\n";
const std::string kClockText = ": the device clock is 3 to 24 MHz\n";
const std::string kTryHelp = "\nTry 'tarnelc --help'.\n";

// The blocks as S1 records and an S9 end.
std::string srecText(const Blocks& blocks) {
  std::string text;
  char digits[3];
  for (const auto& [start, bytes] : blocks) {
    std::vector<uint8_t> record = {static_cast<uint8_t>(bytes.size() + 3),
                                   static_cast<uint8_t>(start >> 8),
                                   static_cast<uint8_t>(start & 0xFF)};
    record.insert(record.end(), bytes.begin(), bytes.end());
    unsigned sum = 0;
    for (const uint8_t b : record) sum += b;
    record.push_back(static_cast<uint8_t>(~sum));
    text += "S1";
    for (const uint8_t b : record) {
      std::snprintf(digits, sizeof digits, "%02X", b);
      text += digits;
    }
    text += "\n";
  }
  return text + "S9030000FC\n";
}

vtarget::DeviceState stateBefore(Before before) {
  vtarget::DeviceState state;
  state.flash = flashOf(kSmallProgram);
  switch (before) {
    case Before::kDiffering:
      state.flash[0x81] = 0x00;
      break;
    case Before::kReadLocked:
      state.lockBits = vtarget::wireBits(0x01);
      break;
    case Before::kAllLocked:
      state.lockBits = vtarget::wireBits(0x1F);
      break;
    default:
      break;
  }
  return state;
}

class TarnelcRun : public TarnelcTest, public ::testing::WithParamInterface<RunCase> {
 protected:
  void SetUp() override {
    writeFile("small.hex", hexText(kSmallProgram));
    writeFile("garbage.hex", "this is not a HEX file\n");
    writeFile("empty.hex", ":00000001FF\n");
    writeFile("above.hex", hexText({{0x0000, {0x02}}, {0x8000, {0xAA}}}));
    writeFile("notes.hex", "built by hand\n" + hexText(kSmallProgram));
    const std::string records = hexText(kSmallProgram);
    const size_t second = records.find('\n') + 1;
    writeFile("stray.hex", records.substr(0, second) + "x\n" + records.substr(second));
    writeFile("small.s19", srecText(kSmallProgram));
    writeFile("small.image", srecText(kSmallProgram));
    writeFile("bad.srec", "S1060000020080F7\nS9030000FC\n");
    writeFile("tail.bin", std::string("\x80\xFE\x12\x34", 4));
    writeFile("badsum.hex", ":03000000020100FA\n:03000300020100F7\n:0300060002010000\n:00000001FF\n");
    writeFile("tiny.o", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16));
    writeFile("notes.txt", "Notes on the board: program blink first.\n");
    writeFile("marked.txt", "\xEF\xBB\xBF" + srecText(kSmallProgram));
    writeFile("text.bin", srecText(kSmallProgram));
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
  }
};

TEST_P(TarnelcRun, GivesItsExitCodeOutputAndDevice) {
  const RunCase& c = GetParam();
  if (c.before != Before::kNone) saveDevice(stateBefore(c.before));
  if (c.existingOutput) writeFile("out.hex", "old\n");
  deviceOptions(c.options);
  const std::string deviceBefore = deviceFile();

  const ProgramResult r = runProgram(command(c.arguments));

  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  std::vector<std::string> expectedOut;
  for (const std::string& line : c.out) expectedOut.push_back(expand(line));
  EXPECT_EQ(linesOf(r.out), expectedOut) << r.err;
  size_t from = 0;
  for (const std::string& text : c.err) {
    const size_t at = r.err.find(expand(text), from);
    EXPECT_NE(at, std::string::npos) << "missing: " << expand(text) << "\nin: " << r.err;
    if (at != std::string::npos) from = at + text.size();
  }
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << "carriage return in a log: " << r.err;

  switch (c.after) {
    case After::kUntouched:
      EXPECT_EQ(deviceFile(), deviceBefore) << "the device was touched";
      break;
    case After::kUnchanged: {
      const vtarget::DeviceState now = device();
      const vtarget::DeviceState then = stateBefore(c.before);
      EXPECT_TRUE(now.flash == then.flash);
      EXPECT_EQ(now.lockBits, then.lockBits);
      break;
    }
    case After::kSmall:
    case After::kBlank: {
      const vtarget::DeviceState now = device();
      vtarget::Flash expected;
      expected.fill(0xFF);
      if (c.after == After::kSmall) expected = flashOf(kSmallProgram);
      EXPECT_TRUE(now.flash == expected);
      EXPECT_EQ(vtarget::lockFlags(now.lockBits), c.lockFlags);
      break;
    }
    case After::kNotChecked:
      break;
  }

  std::ifstream output(path("out.hex"));
  std::stringstream text;
  text << output.rdbuf();
  switch (c.output) {
    case Output::kAbsent:
      EXPECT_FALSE(output.is_open());
      break;
    case Output::kOld:
      EXPECT_EQ(text.str(), "old\n");
      break;
    case Output::kDeviceContents: {
      vtarget::Flash read;
      read.fill(0x00);
      std::string error;
      std::istringstream in(text.str());
      ASSERT_TRUE(vtarget::readHex(in, read, error)) << error;
      EXPECT_TRUE(read == device().flash) << "the file differs from the device";
      break;
    }
  }
}

const RunCase kRunCases[] = {
    // Programming.
    {"ProgramAndVerify",
     Before::kNone,
     false,
     "",
     {"-p", "-c", "24", "@small.hex"},
     0,
     {kImage, kPort, kId, kUnlocked, kNoneWriteLocked, kSuccess},
     {"Programming Memory."},
     After::kSmall,
     0x00,
     Output::kAbsent},
    {"ProgramSetsTheLockBitsAndShowsThem",
     Before::kNone,
     false,
     "",
     {"-pR", "-W", "9", "-c24", "@small.hex"},
     0,
     {kImage, kPort, kId, "Lock Status:  Read Lock,  boot write lock,",
      "             Upper 512 bytes write locked.", kSuccess},
     {},
     After::kSmall,
     0x13,
     Output::kAbsent},
    // Long names, values after "=" or apart, options after the file.
    {"LongOptionsAfterTheFile",
     Before::kNone,
     false,
     "",
     {"@small.hex", "--program", "--read-protect", "--write-protect=9", "--clock", "24"},
     0,
     {kImage, kPort, kId, "Lock Status:  Read Lock,  boot write lock,",
      "             Upper 512 bytes write locked.", kSuccess},
     {},
     After::kSmall,
     0x13,
     Output::kAbsent},
    {"ShortenedLongNames",
     Before::kSmall,
     false,
     "",
     {"--veri", "@small.hex", "--qui"},
     0,
     {kSuccess},
     {},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    // Erasing: no file, no question, no verify; the lock bits given afterwards.
    {"EraseBlanksALockedDeviceWithoutAsking",
     Before::kAllLocked,
     false,
     "",
     {"-e"},
     0,
     {kPort, kId, kUnlocked, kNoneWriteLocked, kSuccess},
     {"Erasing Memory."},
     After::kBlank,
     0x00,
     Output::kAbsent},
    {"EraseThenSetsTheLockBits",
     Before::kSmall,
     false,
     "",
     {"--erase", "-R", "--write-protect", "1"},
     0,
     {kPort, kId, kReadLocked, "             Upper 512 bytes write locked.", kSuccess},
     {"Writing lock bits"},
     After::kBlank,
     0x03,
     Output::kAbsent},
    {"EraseTakesNoFile",
     Before::kSmall,
     false,
     "",
     {"-e", "@small.hex"},
     2,
     {},
     {"tarnelc: this action takes no HEX file" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"ProgramAsksNothingOfALockedDevice",
     Before::kAllLocked,
     false,
     "",
     {"-p", "@small.hex"},
     0,
     {kImage, kPort, kId, kUnlocked, kNoneWriteLocked, kSuccess},
     {},
     After::kSmall,
     0x00,
     Output::kAbsent},
    {"ProgramFindsADeviceOutOfStep",
     Before::kNone,
     false,
     "desync=5",
     {"-p", "@small.hex"},
     0,
     {kImage, kPort, kId, kUnlocked, kNoneWriteLocked, kSuccess},
     {},
     After::kSmall,
     0x00,
     Output::kAbsent},
    {"UnknownDeviceIsLeftAlone",
     Before::kDiffering,
     false,
     "signature=0x42",
     {"-p", "@small.hex"},
     2,
     {kImage, kPort, "Device ID:   42: Unknown device (Rev 2)"},
     {"Input Error!: The device's signature 42 names no known device; it was left as it is.\n",
      "tarnelc: --force (-F) runs on a device of unknown kind\n"},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"UnknownDeviceIsProgrammedWithForce",
     Before::kNone,
     false,
     "signature=0x42",
     {"-p", "--force", "@small.hex"},
     0,
     {kImage, kPort, "Device ID:   42: Unknown device (Rev 2)", kUnlocked, kNoneWriteLocked,
      kSuccess},
     {},
     After::kSmall,
     0x00,
     Output::kAbsent},
    {"TextBetweenRecordsIsWarnedAbout",
     Before::kNone,
     false,
     "",
     {"-p", "@notes.hex"},
     0,
     {kImage, kPort, kId, kUnlocked, kNoneWriteLocked, kSuccess},
     {"tarnelc: warning: @notes.hex: 11 characters between records skipped, from line 1\n"},
     After::kSmall,
     0x00,
     Output::kAbsent},
    {"OneStrayCharacterIsWarnedAboutWithItsLine",
     Before::kNone,
     false,
     "",
     {"-p", "@stray.hex"},
     0,
     {kImage, kPort, kId, kUnlocked, kNoneWriteLocked, kSuccess},
     {"tarnelc: warning: @stray.hex: 1 character between records skipped, from line 2\n"},
     After::kSmall,
     0x00,
     Output::kAbsent},
    {"StuckBitFailsTheVerify",
     Before::kNone,
     false,
     "stuck=0x0081:0x01",
     {"-p", "@small.hex"},
     1,
     {kImage, kPort, kId, "1 byte differs", "0x0081: expected 0xFE, read 0xFF",
      "bit 0 reads 1 at every difference", "Verify failed!"},
     {},
     After::kNotChecked,
     0x00,
     Output::kAbsent},
    {"NoDevice",
     Before::kNone,
     false,
     "absent",
     {"-p", "@small.hex"},
     1,
     {kImage, kPort, "Unable to obtain device information!"},
     {"Device Error!: Unable to contact a device on parallel port!\n"
      "No echo at all: the device's data line stayed at one level (no device, no power, no "
      "cable, or another port?)\n"
      "tarnelc: --doctor checks the port's lines and the cable\n"},
     After::kNotChecked,
     0x00,
     Output::kAbsent},
    // A port that is not there, by number or by address: one message, one exit code.
    {"NoSuchPort",
     Before::kSmall,
     false,
     "",
     {"-i", "-l", "2"},
     1,
     {},
     {"tarnelc: LPT2: no port claimed there (tarnelc -L lists them)\n"},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"NoPortAtTheAddress",
     Before::kSmall,
     false,
     "",
     {"-i", "-P", "0x278"},
     1,
     {},
     {"tarnelc: -P 0x278: no port claimed there (tarnelc -L lists them)\n"},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"NoPortAtTheDeviceFile",
     Before::kSmall,
     false,
     "",
     {"-p", "-P", "/dev/parport7", "@small.hex"},
     1,
     {"Image: 7 bytes, CRC-32 0xB0561242"},
     {"tarnelc: -P /dev/parport7: no port claimed there (tarnelc -L lists them)\n"},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"FileWithoutDataErasesWithYes",
     Before::kSmall,
     false,
     "",
     {"-p", "-y", "@empty.hex"},
     0,
     {kEmptyImage, kPort, kId, kUnlocked, kNoneWriteLocked, kSuccess},
     {},
     After::kBlank,
     0x00,
     Output::kAbsent},

    // Verify.
    {"VerifyOfAMatchingDevice",
     Before::kSmall,
     false,
     "",
     {"-v", "@small.hex"},
     0,
     {kImage, kPort, kId, kUnlocked, kNoneWriteLocked, kSuccess},
     {"Verifying."},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"VerifyOfADifferingDevice",
     Before::kDiffering,
     false,
     "",
     {"-v", "@small.hex"},
     1,
     {kImage, kPort, kId, kUnlocked, kNoneWriteLocked, "1 byte differs",
      "0x0081: expected 0xFE, read 0x00", "Verify failed!"},
     {},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"VerifyOfAReadLockedDeviceIsRefused",
     Before::kReadLocked,
     false,
     "",
     {"-v", "@small.hex"},
     1,
     {kImage, kPort, kId, kReadLocked, kNoneWriteLocked, "Aborted due to read-locked device."},
     {kReadLockQuestion + kAnsweredNo},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"VerifyOfAReadLockedDeviceWithYes",
     Before::kReadLocked,
     false,
     "",
     {"-v", "-y", "@small.hex"},
     1,
     {kImage, kPort, kId, kReadLocked, kNoneWriteLocked, "6 bytes differ",
      "0x0000: expected 0x02, read 0x00", "0x0002: expected 0x80, read 0x00",
      "0x0080: expected 0x80, read 0x00", "0x0081: expected 0xFE, read 0x00",
      "0x0082: expected 0x12, read 0x00", "0x0083: expected 0x34, read 0x00", "Verify failed!"},
     {kReadLockQuestion + kAnsweredYes},
     After::kUnchanged,
     0x00,
     Output::kAbsent},

    // Read.
    {"ReadIntoANewFile",
     Before::kSmall,
     false,
     "",
     {"-r", "@out.hex"},
     0,
     {kPort, kId, kUnlocked, kNoneWriteLocked, kReadImage, "HEX-file written: @out.hex", kSuccess},
     {"Reading."},
     After::kUnchanged,
     0x00,
     Output::kDeviceContents},
    {"ReadKeepsAnExistingFileWithoutATerminal",
     Before::kSmall,
     true,
     "",
     {"-r", "@out.hex"},
     2,
     {},
     {kOverwriteQuestion + kAnsweredNo},
     After::kUntouched,
     0x00,
     Output::kOld},
    {"ReadReplacesAnExistingFileWithYes",
     Before::kSmall,
     true,
     "",
     {"-r", "-y", "@out.hex"},
     0,
     {kPort, kId, kUnlocked, kNoneWriteLocked, kReadImage, "HEX-file written: @out.hex", kSuccess},
     {kOverwriteQuestion + kAnsweredYes},
     After::kUnchanged,
     0x00,
     Output::kDeviceContents},
    {"ReadOfAReadLockedDeviceIsRefused",
     Before::kReadLocked,
     false,
     "",
     {"-r", "@out.hex"},
     1,
     {kPort, kId, kReadLocked, kNoneWriteLocked, "Aborted due to read-locked device."},
     {kReadLockQuestion + kAnsweredNo},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"ReadOfAReadLockedDeviceWritesNoZerosWithYes",
     Before::kReadLocked,
     false,
     "",
     {"-r", "-y", "@out.hex"},
     1,
     {kPort, kId, kReadLocked, kNoneWriteLocked, "Aborted due to read-locked device."},
     {kReadLockQuestion + kAnsweredYes,
      "Error!: The device is read-protected and answered only zeros, which are not its "
      "program; the HEX-file \"@out.hex\" was not written.\n"},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"ReadIntoAMissingFolder",
     Before::kSmall,
     false,
     "",
     {"-r", "@missing/out.hex"},
     2,
     {},
     {"Input Error!: The HEX-file \"@missing/out.hex\" cannot be written: folder @missing: No "
      "such file or directory.\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"ReadIntoAFolder",
     Before::kSmall,
     false,
     "",
     {"-r", "@folder"},
     2,
     {},
     {"Input Error!: The HEX-file \"@folder\" cannot be written: it is a folder.\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},

    // Device information, ports and the flash test.
    {"DeviceInformationOfAnUnlockedDevice",
     Before::kSmall,
     false,
     "",
     {"-i"},
     0,
     {kPort, kId, kUnlocked, kNoneWriteLocked, "Device information successfully obtained!"},
     {},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"DeviceInformationOfALockedDevice",
     Before::kAllLocked,
     false,
     "",
     {"-i", "-q"},
     0,
     {kId, "Lock Status:  Read Lock,  boot write lock,",
      "             Upper 32768 bytes write locked.", "Device information successfully obtained!"},
     {},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"ListsThePorts",
     Before::kSmall,
     false,
     "",
     {"-L"},
     0,
     {"LPT1 0x378"},
     {},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"FlashTestWithoutRandomPasses",
     Before::kSmall,
     false,
     "",
     {"-t", "-n", "0"},
     0,
     {kPort, kId, kUnlocked, kNoneWriteLocked, kSuccess},
     {"Test 1/4 (All-zeros): Programming Memory.", "Test 4/4 (All-ones): Verifying."},
     After::kBlank,
     0x00,
     Output::kAbsent},
    {"FlashTestWithOneRandomPass",
     Before::kSmall,
     false,
     "",
     {"-t", "-n1"},
     0,
     {kPort, kId, kUnlocked, kNoneWriteLocked, kSuccess},
     {"Test 3/5 (Random): Verifying."},
     After::kBlank,
     0x00,
     Output::kAbsent},

    // Input files: refused before the device is touched.
    {"BadHexFile",
     Before::kNone,
     false,
     "",
     {"-p", "@garbage.hex"},
     2,
     {},
     {"Vantrel SPI Programmer Error: Error parsing hexfile \"@garbage.hex\"!\nIt is not a proper "
      "HEX-file.\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"MissingHexFile",
     Before::kNone,
     false,
     "",
     {"-v", "@none.hex"},
     2,
     {},
     {"Input Error!: Unable to find the specified HEX-file.\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"HexFileWithoutData",
     Before::kSmall,
     false,
     "",
     {"-p", "@empty.hex"},
     2,
     {},
     {"Input Error!: The HEX-file \"@empty.hex\" holds no data: programming only erases the "
      "device, verifying checks nothing.\nGo on anyway?\n" +
      kAnsweredNo},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"HexFileAboveTheFlash",
     Before::kNone,
     false,
     "",
     {"-p", "@above.hex"},
     2,
     {},
     {"Input Error!: The HEX-file \"@above.hex\" holds data at 0x8000, above the device's flash "
      "(0x0000 to 0x7FFF).\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},

    // Other formats: S-records by name or content, binary files at an offset.
    {"ProgramAnSRecordFile",
     Before::kNone,
     false,
     "",
     {"-p", "-q", "@small.s19"},
     0,
     {kSuccess},
     {},
     After::kSmall,
     0x00,
     Output::kAbsent},
    {"SRecordsKnownByTheirFirstBytes",
     Before::kSmall,
     false,
     "",
     {"-v", "-q", "@small.image"},
     0,
     {kSuccess},
     {},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"VerifyABinaryFileAtItsOffset",
     Before::kSmall,
     false,
     "",
     {"-v", "-q", "--offset", "0x80", "@tail.bin"},
     0,
     {kSuccess},
     {},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"ABinaryFileAtTheWrongOffsetDiffers",
     Before::kSmall,
     false,
     "",
     {"-v", "-q", "--format", "bin", "--offset=129", "@tail.bin"},
     1,
     {"4 bytes differ", "0x0081: expected 0x80, read 0xFE", "0x0082: expected 0xFE, read 0x12",
      "0x0083: expected 0x12, read 0x34", "0x0084: expected 0x34, read 0xFF", "Verify failed!"},
     {},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    // Parse errors name the line and the reason after the reader's own message.
    {"AChecksumMismatchNamesItsLine",
     Before::kSmall,
     false,
     "",
     {"-p", "@badsum.hex"},
     2,
     {},
     {"Vantrel SPI Programmer Error: Error parsing hexfile \"@badsum.hex\"!\nIt is not a proper "
      "HEX-file.\n@badsum.hex: line 3: checksum mismatch (F4 != 00)\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"AFolderIsSaidToBeOne",
     Before::kNone,
     false,
     "",
     {"-p", "@folder"},
     2,
     {},
     {"Input Error!: Unable to find the specified HEX-file.\n\"@folder\" is a folder, not an "
      "image file.\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    // Files that are no image: never programmed as raw bytes unasked.
    {"AnElfObjectIsRefused",
     Before::kSmall,
     false,
     "",
     {"-p", "@tiny.o"},
     2,
     {},
     {"Vantrel SPI Programmer Error: The file \"@tiny.o\" is an ELF object file, not an image "
      "file: convert it with objcopy -O ihex.\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"TextOfNoFormatIsRefused",
     Before::kSmall,
     false,
     "",
     {"-p", "@notes.txt"},
     2,
     {},
     {"Vantrel SPI Programmer Error: Cannot tell the format of \"@notes.txt\": it reads as "
      "neither Intel HEX nor S-record text, and only a file named .bin is taken as raw binary.\n"
      "tarnelc: cannot tell the format of @notes.txt; give --format (hex, srec or bin)\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"SRecordsAfterAByteOrderMark",
     Before::kNone,
     false,
     "",
     {"-p", "-q", "@marked.txt"},
     0,
     {kSuccess},
     {},
     After::kSmall,
     0x00,
     Output::kAbsent},
    {"ABinFileOfSRecordTextIsWarnedAbout",
     Before::kNone,
     false,
     "",
     {"-p", "-q", "@text.bin"},
     0,
     {kSuccess},
     {"tarnelc: warning: The binary file \"@text.bin\" reads as Motorola S-record text: its "
      "characters are programmed as bytes.\n"},
     After::kNotChecked,
     0x00,
     Output::kAbsent},
    {"AReadInAFormatItsNameDoesNotTellIsWarnedAbout",
     Before::kSmall,
     false,
     "",
     {"-r", "-q", "--format", "srec", "@read.bin"},
     0,
     {kSuccess},
     {"tarnelc: warning: The binary file \"@read.bin\" is written as Motorola S-record, which "
      "its name does not tell.\n"},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"AnSRecordFileThatIsNotProper",
     Before::kSmall,
     false,
     "",
     {"-p", "@bad.srec"},
     2,
     {},
     {"Vantrel SPI Programmer Error: Error parsing S-record file \"@bad.srec\"!\nIt is not a proper "
      "S-record file.\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"UnknownFormat",
     Before::kNone,
     false,
     "",
     {"-p", "--format", "elf", "@small.hex"},
     2,
     {},
     {"tarnelc: --format elf: the format is hex, srec or bin" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"OffsetOutsideTheFlash",
     Before::kNone,
     false,
     "",
     {"-p", "--offset", "0x8000", "@tail.bin"},
     2,
     {},
     {"tarnelc: --offset 0x8000: the address is 0 to 0x7FFF" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    // An offset that the file's format would ignore is refused, found format or not.
    {"OffsetOfAHexFileFoundFromItsName",
     Before::kNone,
     false,
     "",
     {"-p", "--offset", "0x80", "@small.hex"},
     2,
     {},
     {"Input Error!: An offset places only a binary file, and \"@small.hex\" is not one.\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"OffsetOfAReadIntoAHexFile",
     Before::kSmall,
     false,
     "",
     {"-r", "--offset", "0x80", "@out.hex"},
     2,
     {},
     {"Input Error!: An offset places only a binary file, and \"@out.hex\" is not one.\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"OffsetOfAFileThatIsNotBinary",
     Before::kNone,
     false,
     "",
     {"-p", "--format", "srec", "--offset", "16", "@small.s19"},
     2,
     {},
     {"tarnelc: --offset places binary files only" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"FormatWithAnErase",
     Before::kNone,
     false,
     "",
     {"-e", "--format", "bin"},
     2,
     {},
     {"tarnelc: --format goes with -p, -v and -r only" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},

    // A log that cannot be had ends the run before the device.
    {"LogInAMissingFolder",
     Before::kNone,
     false,
     "",
     {"-p", "--log", "@missing/line.log", "@small.hex"},
     2,
     {},
     {"tarnelc: --log @missing/line.log: cannot be opened for appending: No such file or "
      "directory\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"LogThatIsAFolder",
     Before::kNone,
     false,
     "",
     {"-i", "--log", "@"},
     2,
     {},
     {": cannot be opened for appending: Is a directory\n"},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"LogWithoutAName",
     Before::kNone,
     false,
     "",
     {"-p", "--log=", "@small.hex"},
     2,
     {},
     {"tarnelc: --log needs a file name" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"LogWithoutARun",
     Before::kNone,
     false,
     "",
     {"-L", "--log", "@line.log"},
     2,
     {},
     {"tarnelc: --log records runs on a device: -p, -e, -v, -r, -t or -i" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},

    // Command lines that cannot be run.
    {"NoAction",
     Before::kNone,
     false,
     "",
     {"@small.hex"},
     2,
     {},
     {"tarnelc: no action given: -p, -e, -v, -r, -t, -i, -L, --list-cables, --doctor or --pinout" +
          kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"DialogOnlyOption",
     Before::kNone,
     false,
     "",
     {"-s"},
     2,
     {},
     {"tarnelc: -s has no meaning here: it leaves only port and clock to the dialog's user" +
      kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"UnknownOption",
     Before::kNone,
     false,
     "",
     {"-pg", "@small.hex"},
     2,
     {},
     {"tarnelc: unknown option -g" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"PortOutOfRange",
     Before::kNone,
     false,
     "",
     {"-i", "-l", "5"},
     2,
     {},
     {"tarnelc: -l 5: the port is 1 to 3 (LPT1 to LPT3)" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    // The library knows no fourth port: one could never be found.
    {"AFourthPortIsNoPort",
     Before::kNone,
     false,
     "",
     {"-i", "-l", "4"},
     2,
     {},
     {"tarnelc: -l 4: the port is 1 to 3 (LPT1 to LPT3)" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"PortNotANumber",
     Before::kNone,
     false,
     "",
     {"-i", "-l1x"},
     2,
     {},
     {"tarnelc: -l 1x: the port is 1 to 3 (LPT1 to LPT3)" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"ClockTooLow",
     Before::kNone,
     false,
     "",
     {"-i", "-c", "2.9"},
     2,
     {},
     {"tarnelc: -c 2.9" + kClockText},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"ClockTooHigh",
     Before::kNone,
     false,
     "",
     {"-i", "-c", "24.5"},
     2,
     {},
     {"tarnelc: -c 24.5" + kClockText},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"ClockNotANumber",
     Before::kNone,
     false,
     "",
     {"-i", "-c", "nan"},
     2,
     {},
     {"tarnelc: -c nan" + kClockText},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"WriteProtectOutOfRange",
     Before::kNone,
     false,
     "",
     {"-p", "-W", "16", "@small.hex"},
     2,
     {},
     {"tarnelc: -W 16: the value is 0 to 15 (size 1 to 7, plus 8 for the boot block)" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"LockBitsOnlyWithProgramming",
     Before::kNone,
     false,
     "",
     {"-v", "-R", "@small.hex"},
     2,
     {},
     {"tarnelc: -R and -W go with -p or -e only" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"PassesOnlyWithTheFlashTest",
     Before::kNone,
     false,
     "",
     {"-p", "-n", "2", "@small.hex"},
     2,
     {},
     {"tarnelc: -n goes with -t only" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"NegativePasses",
     Before::kNone,
     false,
     "",
     {"-t", "-n", "-1"},
     2,
     {},
     {"tarnelc: -n -1: the random passes are 0 to 1000" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"ValueMissing",
     Before::kNone,
     false,
     "",
     {"-i", "-l"},
     2,
     {},
     {"tarnelc: -l needs a value" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"ProgramWithoutAFile",
     Before::kNone,
     false,
     "",
     {"-p"},
     2,
     {},
     {"tarnelc: this action needs a HEX file" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"DeviceInformationWithAFile",
     Before::kNone,
     false,
     "",
     {"-i", "@small.hex"},
     2,
     {},
     {"tarnelc: this action takes no HEX file" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"DoubleDashEndsTheOptions",
     Before::kNone,
     false,
     "",
     {"-i", "--", "-x"},
     2,
     {},
     {"tarnelc: this action takes no HEX file" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    // Two actions are refused by name, however given: neither runs.
    {"TwoActions",
     Before::kNone,
     false,
     "",
     {"-p", "-v", "@small.hex"},
     2,
     {},
     {"tarnelc: -p and -v are two actions: give one" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"TwoActionsByLongName",
     Before::kNone,
     false,
     "",
     {"--info", "@small.hex", "--erase"},
     2,
     {},
     {"tarnelc: --info and --erase are two actions: give one" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"TheSameActionTwice",
     Before::kSmall,
     false,
     "",
     {"-i", "--info"},
     0,
     {kPort, kId, kUnlocked, kNoneWriteLocked, "Device information successfully obtained!"},
     {},
     After::kUnchanged,
     0x00,
     Output::kAbsent},
    {"ASecondFile",
     Before::kNone,
     false,
     "",
     {"-p", "@small.hex", "-R", "other.hex"},
     2,
     {},
     {"tarnelc: unexpected argument after the HEX file: other.hex" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"UnknownLongOption",
     Before::kNone,
     false,
     "",
     {"--quite", "-p", "@small.hex"},
     2,
     {},
     {"tarnelc: unknown option --quite" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"AmbiguousLongOption",
     Before::kNone,
     false,
     "",
     {"--ver", "@small.hex"},
     2,
     {},
     {"tarnelc: ambiguous option --ver (--verify, --verbose, --version)" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"ValueGivenToAnOptionWithout",
     Before::kNone,
     false,
     "",
     {"-i", "--quiet=1"},
     2,
     {},
     {"tarnelc: --quiet takes no value" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"LongOptionValueMissing",
     Before::kNone,
     false,
     "",
     {"-i", "--clock"},
     2,
     {},
     {"tarnelc: --clock needs a value" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
    {"LongOptionValueOutOfRange",
     Before::kNone,
     false,
     "",
     {"--info", "--port=4"},
     2,
     {},
     {"tarnelc: --port 4: the port is 1 to 3 (LPT1 to LPT3)" + kTryHelp},
     After::kUntouched,
     0x00,
     Output::kAbsent},
};

TEST_F(TarnelcTest, QuietRunsShowNoProgressAndOnlyTheResult) {
  writeFile("small.hex", hexText(kSmallProgram));
  const ProgramResult r = runProgram(command({"-p", "-q", "@small.hex"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Operation completed successfully!\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(device().flash == flashOf(kSmallProgram));
}

// A file whose name begins with "-" is named after "--"; without it, it is an option.
TEST_F(TarnelcTest, DoubleDashEndsTheOptionsBeforeAFileNamedLikeOne) {
  writeFile("-board.hex", hexText(kSmallProgram));
  const std::vector<std::string> inFolder = {"/usr/bin/env", "-C", path("")};
  std::vector<std::string> named = inFolder;
  named.insert(named.end(), {TARNELC, "-p", "-q", "--", "-board.hex"});
  const ProgramResult r = runProgram(named);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Operation completed successfully!\n");
  EXPECT_TRUE(device().flash == flashOf(kSmallProgram));

  std::vector<std::string> unnamed = inFolder;
  unnamed.insert(unnamed.end(), {TARNELC, "-p", "-board.hex"});
  const ProgramResult refused = runProgram(unnamed);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "tarnelc: unknown option -b\nTry 'tarnelc --help'.\n");
}

TEST_F(TarnelcTest, ProgrammingPatchesTheBootLoaderForTheClockAndVerifyComparesThePatch) {
  std::vector<uint8_t> id = {'Q', 'M', '4', '8', '7', '0', '_', 'B',
                             'O', 'O', 'T', ' ', '1', '.', '0', 0x00};
  writeFile("loader.hex", hexText({{57, {0x00, 0x00}}, {107, id}}));
  const struct {
    std::vector<std::string> clock;
    uint8_t reload;
    uint8_t clockByte;
  } cases[] = {{{"-c", "24"}, 0xF6, 31}, {{}, 0xFC, 19}, {{"-c", "3.6864"}, 0xFD, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clockByte);
    std::vector<std::string> program{"-p"}, verify{"-v"};
    program.insert(program.end(), c.clock.begin(), c.clock.end());
    verify.insert(verify.end(), c.clock.begin(), c.clock.end());
    program.push_back("@loader.hex");
    verify.push_back("@loader.hex");
    const ProgramResult r = runProgram(command(program));
    EXPECT_EQ(r.status, 0) << r.err;
    const vtarget::Flash flash = device().flash;
    EXPECT_EQ(flash[57], c.reload);
    EXPECT_EQ(flash[58], c.clockByte);
    EXPECT_EQ(std::vector<uint8_t>(flash.begin() + 107, flash.begin() + 111),
              (std::vector<uint8_t>{0x00, 0x78, 0x46, 0x46}));
    EXPECT_EQ(flash[111], '7');
    EXPECT_EQ(runProgram(command(verify)).status, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, TarnelcRun, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kesto::test
