// The run through its C interface on the virtual target: what a front end is told, in
// which order, and what the device holds afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kesto/kesto.h"
#include "tests/engine/device_fixture.h"
#include "tests/run/run_request.h"
#include "vtarget/lock_bits.h"

namespace kesto::test {
namespace {

using vtarget::InstructionKind;

// Every callback of the run, as one line each, and the answers to give.
struct Recorder {
  std::vector<std::string> events;
  std::vector<KestoDeviceReport> reports;
  std::vector<std::string> lockLines;
  std::string problems;
  int answer = 0;
  int finishedOutcome = -1;
  uint32_t finishedCode = 0;
  std::string message;
  int waits = 0;       // how often a wait was asked about
  int stopAtWait = 0;  // the ask that ends the wait; 0 waits on
  long skippedCharacters = 0;
  long skippedLine = 0;
  struct Share {
    std::string text;
    int percent;
    double elapsed;
    double remaining;
  };
  std::vector<Share> shares;
  std::vector<std::string> diagnoses;
  std::vector<uint64_t> serials;
  std::string removedOnSerial;  // a file taken away as soon as a number is taken
  bool stopOnSerial = false;    // a stop asked for as soon as a number is taken
  bool stopping = false;

  KestoRunSink sink() {
    KestoRunSink s{};
    s.size = sizeof s;
    s.context = this;
    s.status = [](void* c, const char* text) {
      self(c).events.push_back(std::string("status ") + text);
    };
    s.progress = [](void* c, const char*, int) { return self(c).stopping ? 0 : 1; };
    s.ask = [](void* c, int question, const char*, const char*) {
      self(c).events.push_back("ask " + std::to_string(question));
      return self(c).answer;
    };
    s.problem = [](void* c, int input, const char* caption, const char* text) {
      self(c).events.push_back("problem " + std::to_string(input));
      self(c).problems += std::string(caption) + ": " + text + "\n";
    };
    s.port = [](void* c, int number, int base) {
      self(c).events.push_back("port " + std::to_string(number) + " " + std::to_string(base));
    };
    s.device = [](void* c, const KestoDeviceReport* r) {
      self(c).events.push_back(std::string("device ") + r->deviceId);
      self(c).reports.push_back(*r);
      self(c).lockLines = {r->lockStatus[0], r->lockStatus[1]};
    };
    s.skippedText = [](void* c, long characters, long line) {
      self(c).skippedCharacters = characters;
      self(c).skippedLine = line;
    };
    s.waiting = [](void* c) {
      Recorder& r = self(c);
      return ++r.waits != r.stopAtWait ? 1 : 0;
    };
    s.finished = [](void* c, int outcome, uint32_t code, const char* message) {
      self(c).finishedOutcome = outcome;
      self(c).finishedCode = code;
      self(c).message = message;
    };
    s.diagnosis = [](void* c, const char* text) { self(c).diagnoses.push_back(text); };
    s.serial = [](void* c, uint64_t number) {
      self(c).serials.push_back(number);
      if (!self(c).removedOnSerial.empty()) ::unlink(self(c).removedOnSerial.c_str());
      self(c).stopping = self(c).stopOnSerial;
    };
    s.runProgress = [](void* c, const char* text, int percent, double elapsed, double remaining) {
      self(c).shares.push_back({text, percent, elapsed, remaining});
    };
    return s;
  }
  static Recorder& self(void* c) { return *static_cast<Recorder*>(c); }
};

class Run : public DeviceTest {
 protected:
  std::string file(const std::string& name, const std::string& text) {
    const std::string path = root.file(name);
    std::ofstream(path) << text;
    return path;
  }
  // The request the tests run: on LPT1 at the fast clock and SPI bound, with the fixture's
  // serial number settings.
  KestoRunRequest requestOf(int action, const std::string& hexFile, uint32_t flags = 0,
                            int lockFlags = 0) const {
    KestoRunRequest request = runRequest(action, hexFile);
    request.lockFlags = lockFlags;
    request.flags = flags;
    request.serialFormat = serial.format;
    request.serialAddress = serial.address;
    request.serialLength = serial.length;
    request.serialFile = serialFile.c_str();
    return request;
  }
  int run(int action, const std::string& hexFile, uint32_t flags = 0, int lockFlags = 0) {
    const KestoRunRequest request = requestOf(action, hexFile, flags, lockFlags);
    const KestoRunSink sink = recorder.sink();
    return kestoRun(&request, &sink);
  }
  std::vector<uint8_t> flash(uint32_t address, size_t length) const {
    const auto& f = target->flash();
    return std::vector<uint8_t>(f.begin() + address, f.begin() + address + length);
  }

  Recorder recorder;
  struct {
    int format = KESTO_SERIAL_NONE;
    uint32_t address = 0;
    uint32_t length = 0;
  } serial;
  std::string serialFile;
};

TEST_F(Run, ProgramTellsPortDeviceAndResultInOrderAndProgramsTheDevice) {
  open();
  const std::string hex = file("code.hex", ":03000000020003F8\n:00000001FF\n");
  EXPECT_EQ(run(KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, hex), KESTO_RUN_SUCCEEDED);
  const std::vector<std::string> expected = {
      "port 1 888",
      "device 01: Vantrel QM4870 (Rev 1)",
      "status Device information successfully obtained!",
      "device 01: Vantrel QM4870 (Rev 1)",
      "status Device information successfully obtained!",
      "status Operation completed successfully!",
  };
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(recorder.finishedOutcome, KESTO_RUN_SUCCEEDED);
  EXPECT_EQ(recorder.message, "Operation completed successfully!");
  EXPECT_EQ(flash(0, 3), (std::vector<uint8_t>{0x02, 0x00, 0x03}));
}

TEST_F(Run, DeviceInformationGivesTheLockStateInTwoLines) {
  const struct {
    int lockFlags;
    const char* first;
    const char* second;
  } cases[] = {
      {0x00, "No Read Lock, No boot write lock,", "Upper 0 bytes write locked."},
      {0x01, " Read Lock, No boot write lock,", "Upper 0 bytes write locked."},
      {0x02, "No Read Lock, No boot write lock,", "Upper 512 bytes write locked."},
      {0x0C, "No Read Lock, No boot write lock,", "Upper 16384 bytes write locked."},
      {0x1F, " Read Lock,  boot write lock,", "Upper 32768 bytes write locked."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lockFlags);
    open();
    Image image;
    image.write(0x0000, {0x02});
    ASSERT_EQ(DeviceTest::run(image.get(), KESTO_ACTION_PROGRAM, c.lockFlags),
              KESTO_RESULT_SUCCESS);
    recorder = Recorder{};
    EXPECT_EQ(run(KESTO_ACTION_DEVICE_INFO, ""), KESTO_RUN_SUCCEEDED);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].lockBits, static_cast<uint32_t>(c.lockFlags));
    EXPECT_EQ(recorder.reports[0].signature, 0x01u);
    EXPECT_NE(recorder.reports[0].knownKind, 0);
    EXPECT_EQ(recorder.lockLines, (std::vector<std::string>{c.first, c.second}));
    EXPECT_EQ(recorder.message, "Device information successfully obtained!");
    close();
  }
}

// An erase needs no file and asks nothing, even of a read-locked device; it writes no
// page and verifies nothing, then sets the lock bits given.
TEST_F(Run, EraseBlanksTheDeviceAsksNothingAndSetsTheLockBitsGiven) {
  for (const int lockFlags : {0x00, 0x13}) {
    SCOPED_TRACE(lockFlags);
    open();
    Image image;
    image.write(0x0100, {0x12, 0x34});
    ASSERT_EQ(DeviceTest::run(image.get(), KESTO_ACTION_PROGRAM, KESTO_LOCK_READ),
              KESTO_RESULT_SUCCESS);
    const uint64_t erasesBefore = count(InstructionKind::chipErase);
    const uint64_t pagesBefore = count(InstructionKind::writePage);
    const uint64_t readsBefore = count(InstructionKind::readByte);
    recorder = Recorder{};
    EXPECT_EQ(run(KESTO_ACTION_ERASE, "", 0, lockFlags), KESTO_RUN_SUCCEEDED);
    EXPECT_EQ(recorder.message, "Operation completed successfully!");
    for (const std::string& event : recorder.events) EXPECT_NE(event.rfind("ask", 0), 0u) << event;
    EXPECT_EQ(flash(0x0100, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(count(InstructionKind::chipErase), erasesBefore + 1);
    EXPECT_EQ(count(InstructionKind::writePage), pagesBefore);
    EXPECT_EQ(count(InstructionKind::readByte), readsBefore);
    EXPECT_EQ(vtarget::lockFlags(target->lockBits()), lockFlags);
    close();
  }
}

// The whole run's share: from the first report on it never goes back, it stays below
// 100 until the run has succeeded, and each step takes the share its cost gives it.
TEST_F(Run, WholeRunProgressNeverGoesBackAndEndsAtAHundred) {
  open();
  std::string hex;
  for (int page = 0; page < 8; ++page) {
    char record[64];
    const unsigned address = static_cast<unsigned>(page) * 0x80u;
    const unsigned sum = (0x100u - ((1 + (address >> 8) + (address & 0xFF) + 0x5A) & 0xFF)) & 0xFF;
    std::snprintf(record, sizeof record, ":01%04X005A%02X\n", address, sum);
    hex += record;
  }
  const std::string file = Run::file("pages.hex", hex + ":00000001FF\n");
  ASSERT_EQ(run(KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, file, 0, KESTO_LOCK_READ),
            KESTO_RUN_SUCCEEDED);
  const auto& shares = recorder.shares;
  ASSERT_GT(shares.size(), 16u);
  int before = 0;
  for (const auto& s : shares) {
    EXPECT_GE(s.percent, before) << s.text;
    EXPECT_GE(s.elapsed, 0.0);
    before = s.percent;
  }
  for (size_t i = 0; i + 1 < shares.size(); ++i) EXPECT_LT(shares[i].percent, 100) << i;
  EXPECT_EQ(shares.back().percent, 100);
  EXPECT_EQ(shares.back().text, "Operation completed successfully!");
  EXPECT_EQ(shares.back().remaining, 0.0);

  // Each wait costs the words it lasts: at this SPI bound the erase's half second
  // outweighs eight pages, eight bytes verified and the lock bits' wait. The first
  // verify report comes after the erase and the pages, the lock bits after the verify.
  const auto at = [&](const std::string& prefix) {
    for (const auto& s : shares) {
      if (s.text.rfind(prefix, 0) == 0) return s.percent;
    }
    return -1;
  };
  EXPECT_GT(at("Verifying"), 60);
  EXPECT_LT(at("Verifying"), 99);
  EXPECT_GE(at("Writing lock bits"), at("Verifying"));
  EXPECT_GT(at("Programming Memory. (Page 0x07)"), at("Programming Memory. (Page 0x00)"));
}

TEST_F(Run, WholeRunProgressOfAFailedRunStopsShortOfAHundred) {
  open();
  const std::string hex = file("code.hex", ":03000000020003F8\n:00000001FF\n");
  ASSERT_EQ(run(KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, hex), KESTO_RUN_SUCCEEDED);
  recorder = Recorder{};
  const std::string other = file("other.hex", ":03000000020004F7\n:00000001FF\n");
  EXPECT_EQ(run(KESTO_ACTION_VERIFY, other), KESTO_RUN_FAILED);
  ASSERT_FALSE(recorder.shares.empty());
  for (const auto& s : recorder.shares) EXPECT_LT(s.percent, 100) << s.text;
}

// An erase without lock bits to write shows 100 % only once it has succeeded, and not at
// all when it is stopped.
TEST_F(Run, AnEraseWithoutLockBitsReachesAHundredOnlyWhenItSucceeded) {
  open();
  ASSERT_EQ(run(KESTO_ACTION_ERASE, ""), KESTO_RUN_SUCCEEDED) << recorder.problems;
  ASSERT_FALSE(recorder.shares.empty());
  for (size_t i = 0; i + 1 < recorder.shares.size(); ++i) {
    EXPECT_LT(recorder.shares[i].percent, 100) << recorder.shares[i].text;
  }
  EXPECT_EQ(recorder.shares.back().percent, 100);
  EXPECT_EQ(recorder.shares.back().text, "Operation completed successfully!");

  recorder = Recorder{};
  recorder.stopping = true;
  EXPECT_EQ(run(KESTO_ACTION_ERASE, ""), KESTO_RUN_FAILED);
  EXPECT_EQ(recorder.message, "User aborted action!\nDevice in unknown state.");
  for (const auto& s : recorder.shares) EXPECT_LT(s.percent, 100) << s.text;
}

// Asked for, a verify failure reads the file's bytes back and tells what differs; not
// asked for (the dialog), the run reads nothing more.
TEST_F(Run, VerifyFailureIsReadBackAndToldWhenAsked) {
  open();
  ASSERT_EQ(run(KESTO_ACTION_PROGRAM, file("code.hex", ":03000000020003F8\n:00000001FF\n")),
            KESTO_RUN_SUCCEEDED);
  const std::string other = file("other.hex", ":03000000020004F7\n:00000001FF\n");
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    recorder = Recorder{};
    const uint64_t readsBefore = count(InstructionKind::readByte);
    EXPECT_EQ(run(KESTO_ACTION_VERIFY, other, asked ? KESTO_RUN_DIAGNOSE : 0u), KESTO_RUN_FAILED);
    EXPECT_EQ(recorder.message, "Verify failed!");
    const uint64_t reads = count(InstructionKind::readByte) - readsBefore;
    if (asked) {
      EXPECT_EQ(recorder.diagnoses,
                (std::vector<std::string>{"1 byte differs\n0x0002: expected 0x04, read 0x03"}));
      EXPECT_GE(reads, 3u + 3u * 2u);  // the verify's up to the difference, then each twice
    } else {
      EXPECT_TRUE(recorder.diagnoses.empty());
      EXPECT_LE(reads, 3u);
    }
  }
}

TEST_F(Run, AbsentDeviceFailsWithTheContactText) {
  open(std::string(kFastClockOption) + ",absent");
  EXPECT_EQ(run(KESTO_ACTION_DEVICE_INFO, ""), KESTO_RUN_FAILED);
  EXPECT_EQ(recorder.problems, "Device Error!: Unable to contact a device on parallel port!\n");
  EXPECT_EQ(recorder.message, "Unable to obtain device information!");
}

TEST_F(Run, AQueryAtOnceIsOneTransactionAndFindsWhatTheTwoFind) {
  for (const int lockFlags : {0x00, 0x01, 0x1F}) {
    SCOPED_TRACE(lockFlags);
    open();
    Image image;
    image.write(0x0000, {0x02});
    ASSERT_EQ(DeviceTest::run(image.get(), KESTO_ACTION_PROGRAM, lockFlags), KESTO_RESULT_SUCCESS);
    std::vector<Recorder> heard;
    std::vector<uint64_t> transactions;
    for (const uint32_t flags : {0u, KESTO_RUN_QUERY_AT_ONCE}) {
      recorder = Recorder{};
      target->clearStatistics();
      EXPECT_EQ(run(KESTO_ACTION_DEVICE_INFO, "", flags), KESTO_RUN_SUCCEEDED);
      transactions.push_back(target->holds());
      heard.push_back(recorder);
    }
    EXPECT_EQ(transactions, (std::vector<uint64_t>{2, 1}));
    EXPECT_EQ(heard[1].events, heard[0].events);
    EXPECT_EQ(heard[1].lockLines, heard[0].lockLines);
    ASSERT_EQ(heard[1].reports.size(), 1u);
    EXPECT_EQ(heard[1].reports[0].lockBits, static_cast<uint32_t>(lockFlags));
    EXPECT_EQ(heard[1].reports[0].signature, 0x01u);
    close();
  }
  // No device: the same failure as the two transactions give.
  open(std::string(kFastClockOption) + ",absent");
  recorder = Recorder{};
  EXPECT_EQ(run(KESTO_ACTION_DEVICE_INFO, "", KESTO_RUN_QUERY_AT_ONCE), KESTO_RUN_FAILED);
  EXPECT_EQ(recorder.problems, "Device Error!: Unable to contact a device on parallel port!\n");
  EXPECT_EQ(recorder.message, "Unable to obtain device information!");
  EXPECT_EQ(recorder.finishedCode, KESTO_RESULT_NO_DEVICE);
}

// A board run with what a probe of it found: the probe's report is told as the run's
// query would tell it and stands for it, so that the board costs the probe, the device
// run and the refresh after it.
TEST_F(Run, ABoardRunTakesTheProbesReportInPlaceOfItsOwnQuery) {
  open();
  const std::string hex = file("code.hex", ":03000000020003F8\n:00000001FF\n");
  EXPECT_EQ(run(KESTO_ACTION_DEVICE_INFO, "", KESTO_RUN_QUERY_AT_ONCE), KESTO_RUN_SUCCEEDED);
  ASSERT_EQ(recorder.reports.size(), 1u);
  KestoDeviceReport found = recorder.reports[0];
  // Its texts were the probe's, valid only during its call.
  found.name = found.deviceId = found.lockStatus[0] = found.lockStatus[1] = nullptr;

  const KestoRunRequest request = requestOf(KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, hex);
  recorder = Recorder{};
  KestoRunSink sink = recorder.sink();
  int outcome = -1;
  KestoPreparedRun* prepared = kestoPrepareRun(&request, &sink, &outcome);
  ASSERT_NE(prepared, nullptr);
  KestoBoardRun board{};
  board.size = sizeof board;
  board.cable = "lpt:1";
  board.found = &found;
  target->clearStatistics();
  EXPECT_EQ(kestoRunOnBoard(prepared, &board, &sink), KESTO_RUN_SUCCEEDED);
  const std::vector<std::string> expected = {
      "port 1 888",
      "device 01: Vantrel QM4870 (Rev 1)",
      "status Device information successfully obtained!",
      "device 01: Vantrel QM4870 (Rev 1)",
      "status Device information successfully obtained!",
      "status Operation completed successfully!",
  };
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(recorder.lockLines,
            (std::vector<std::string>{"No Read Lock, No boot write lock,", "Upper 0 bytes write locked."}));
  // The program and verify, then the refresh's two.
  EXPECT_EQ(target->holds(), 3u);
  EXPECT_EQ(flash(0, 3), (std::vector<uint8_t>{0x02, 0x00, 0x03}));

  // The report's lock bits are the board's for the run: a read-locked one is asked about
  // before a verify, with nothing sent.
  const KestoRunRequest verify = requestOf(KESTO_ACTION_VERIFY, hex);
  KestoPreparedRun* verifying = kestoPrepareRun(&verify, &sink, &outcome);
  ASSERT_NE(verifying, nullptr);
  found.lockBits = KESTO_LOCK_READ;
  recorder = Recorder{};
  target->clearStatistics();
  EXPECT_EQ(kestoRunOnBoard(verifying, &board, &sink), KESTO_RUN_FAILED);
  EXPECT_EQ(recorder.lockLines,
            (std::vector<std::string>{" Read Lock, No boot write lock,", "Upper 0 bytes write locked."}));
  EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), "ask 2"),
            recorder.events.end());
  EXPECT_EQ(target->holds(), 0u);

  // A record too small to hold the lock bits is no report: the run queries.
  found.size = offsetof(KestoDeviceReport, lockBits);
  recorder = Recorder{};
  target->clearStatistics();
  EXPECT_EQ(kestoRunOnBoard(verifying, &board, &sink), KESTO_RUN_SUCCEEDED);
  EXPECT_EQ(target->holds(), 5u);
  kestoReleaseRun(verifying);
  kestoReleaseRun(prepared);
}

TEST_F(Run, DataAboveTheFlashIsRefusedBeforeTheDeviceIsTouched) {
  open();
  const std::string hex =
      file("above.hex", ":0100000002FD\n:01800000AAD5\n:01C00000BB84\n:00000001FF\n");
  EXPECT_EQ(run(KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, hex), KESTO_RUN_REFUSED);
  EXPECT_EQ(recorder.problems, "Input Error!: The HEX-file \"" + hex +
                                   "\" holds data at 0x8000, above the device's flash (0x0000 to "
                                   "0x7FFF).\n");
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"problem 1"}));
  EXPECT_EQ(count(InstructionKind::programmingEnable), 0u);
  EXPECT_EQ(count(InstructionKind::chipErase), 0u);
}

// A number out of its range is refused before the device, as tarnelc refuses it, and not
// read as something else (every lock bit set, a zero-byte read, a flash test of no pass).
TEST_F(Run, NumbersOutOfTheirRangesAreRefusedBeforeTheDevice) {
  open();
  const std::string hex = file("small.hex", ":0100000002FD\n:00000001FF\n");
  const struct {
    const char* name;
    int action;
    const char* file;
    uint32_t offset;
    int lockFlags;
    int passes;
    std::string problem;
  } cases[] = {
      {"ReadOffsetPastTheFlash", KESTO_ACTION_READ, "out.bin", 0x9000, 0, 0,
       "Input Error!: The offset 0x9000 lies outside the flash, which ends at 0x7FFF.\n"},
      {"ProgramOffsetAtTheFlashsEnd", KESTO_ACTION_PROGRAM, "@", 0x8000, 0, 0,
       "Input Error!: The offset 0x8000 lies outside the flash, which ends at 0x7FFF.\n"},
      {"NegativeLockFlags", KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, "@", 0, -1, 0,
       "Input Error!: The lock flags -1 are not lock flags (0 to 31).\n"},
      {"LockFlagsAboveTheBits", KESTO_ACTION_ERASE, "", 0, 0x20, 0,
       "Input Error!: The lock flags 32 are not lock flags (0 to 31).\n"},
      {"NegativePasses", KESTO_ACTION_FLASH_TEST, "", 0, 0, -1,
       "Input Error!: The flash test's random passes are 0 to 1000, not -1.\n"},
      {"TooManyPasses", KESTO_ACTION_FLASH_TEST, "", 0, 0, 1001,
       "Input Error!: The flash test's random passes are 0 to 1000, not 1001.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder = Recorder{};
    const std::string name = std::string(c.file) == "@" ? hex : root.file(c.file);
    // The request keeps the name's text: it must outlive the request.
    const std::string file = *c.file != '\0' ? name : std::string();
    KestoRunRequest request = requestOf(c.action, file);
    request.format = KESTO_FORMAT_BIN;
    request.offset = c.offset;
    request.lockFlags = c.lockFlags;
    request.flashTestPasses = c.passes;
    const KestoRunSink sink = recorder.sink();
    EXPECT_EQ(kestoRun(&request, &sink), KESTO_RUN_REFUSED);
    EXPECT_EQ(recorder.problems, c.problem);
    EXPECT_EQ(recorder.finishedOutcome, KESTO_RUN_REFUSED);
  }
  EXPECT_EQ(count(InstructionKind::programmingEnable), 0u);
  EXPECT_FALSE(std::ifstream(root.file("out.bin")).good());
}

// The ends of the ranges are taken.
TEST_F(Run, NumbersAtTheEndsOfTheirRangesAreTaken) {
  open();
  const std::string bin = file("one.bin", std::string(1, '\x5A'));
  KestoRunRequest request = requestOf(KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, bin);
  request.format = KESTO_FORMAT_BIN;
  request.offset = 0x7FFF;
  request.lockFlags = KESTO_LOCK_READ | KESTO_LOCK_WRITE_SIZE_MASK | KESTO_LOCK_BOOT_BLOCK;
  const KestoRunSink sink = recorder.sink();
  EXPECT_EQ(kestoRun(&request, &sink), KESTO_RUN_SUCCEEDED) << recorder.problems;
  EXPECT_EQ(flash(0x7FFF, 1), std::vector<uint8_t>{0x5A});
  EXPECT_EQ(vtarget::lockFlags(target->lockBits()), 0x1F);
}

TEST_F(Run, ExtendedSegmentAddressPlacesTheDataAtItsBase) {
  open();
  const std::string hex = file("segment.hex",
                               ":1000000002100000000000000000000000000000DE\n"
                               ":020000020100FB\n"
                               ":100000007590550000000000000000000000000096\n"
                               ":00000001FF\n");
  EXPECT_EQ(run(KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, hex), KESTO_RUN_SUCCEEDED);
  EXPECT_EQ(flash(0x0000, 3), (std::vector<uint8_t>{0x02, 0x10, 0x00}));
  EXPECT_EQ(flash(0x1000, 3), (std::vector<uint8_t>{0x75, 0x90, 0x55}));
}

TEST_F(Run, UnknownDeviceKindIsLeftAloneUnlessAllowed) {
  const std::string options = std::string(kFastClockOption) + ",signature=0x42";
  open(options);
  const std::string hex = file("code.hex", ":0100000002FD\n:00000001FF\n");
  EXPECT_EQ(run(KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, hex, KESTO_RUN_KNOWN_DEVICE_ONLY),
            KESTO_RUN_REFUSED);
  EXPECT_EQ(recorder.problems,
            "Input Error!: The device's signature 42 names no known device; it was left as it "
            "is.\n");
  EXPECT_EQ(count(InstructionKind::chipErase), 0u);
  close();

  open(options);
  recorder = Recorder{};
  EXPECT_EQ(run(KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, hex), KESTO_RUN_SUCCEEDED);
  EXPECT_EQ(recorder.reports.at(0).knownKind, 0);
  EXPECT_EQ(flash(0, 1), (std::vector<uint8_t>{0x02}));
}

TEST_F(Run, TextBetweenRecordsIsCountedFromItsLine) {
  open();
  // The second record's start code is damaged: its data is passed over as text.
  const std::string hex = file("damaged.hex", ":0100000002FD\n;0100010003FB\n:00000001FF\n");
  EXPECT_EQ(run(KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, hex), KESTO_RUN_SUCCEEDED);
  EXPECT_EQ(recorder.skippedCharacters, 13);
  EXPECT_EQ(recorder.skippedLine, 2);
}

// A read-protected device answers only zeros: a read writes no file of them, and a
// verify of an image of zeros does not pass.
TEST_F(Run, AReadProtectedDevicesZerosAreNeitherWrittenNorVerified) {
  open();
  Image image;
  image.write(0x0000, {0x02});
  ASSERT_EQ(DeviceTest::run(image.get(), KESTO_ACTION_PROGRAM, KESTO_LOCK_READ),
            KESTO_RESULT_SUCCESS);
  const std::string out = root.file("out.hex");
  const std::string zeros = file("zeros.hex", ":0400000000000000FC\n:00000001FF\n");
  const struct {
    int action;
    std::string file;
    const char* problem;
  } cases[] = {
      {KESTO_ACTION_READ, out,
       "The device is read-protected and answered only zeros, which are not its program; the "
       "HEX-file \"%s\" was not written."},
      {KESTO_ACTION_VERIFY, zeros,
       "The device is read-protected and answered only zeros, which are not its program; the "
       "verify compared nothing."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    recorder = Recorder{};
    recorder.answer = 1;
    EXPECT_EQ(run(c.action, c.file), KESTO_RUN_FAILED);
    EXPECT_EQ(recorder.message, "Aborted due to read-locked device.");
    std::string problem = c.problem;
    if (const size_t at = problem.find("%s"); at != std::string::npos) problem.replace(at, 2, out);
    EXPECT_EQ(recorder.problems, "Error!: " + problem + "\n");
  }
  EXPECT_FALSE(std::ifstream(out).good());
}

TEST_F(Run, ReadIntoAPlaceThatCannotBeWrittenIsRefusedBeforeTheDevice) {
  open();
  const std::string dangling = root.file("dangling.hex");
  ASSERT_EQ(::symlink(root.file("nowhere/x.hex").c_str(), dangling.c_str()), 0);
  const std::string cases[] = {dangling, root.file("missing/out.hex"),
                               root.file(std::string(256, 'n') + ".hex")};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    recorder = Recorder{};
    EXPECT_EQ(run(KESTO_ACTION_READ, path), KESTO_RUN_REFUSED);
    EXPECT_NE(recorder.problems.find("cannot be written"), std::string::npos);
  }
  EXPECT_EQ(count(InstructionKind::programmingEnable), 0u);
}

// The image a prepared run holds: its bytes, in address order whatever the file's order,
// and their CRC-32; none for the actions that write or compare no file's image.
TEST_F(Run, PreparedImageTellsItsBytesAndCrcOfTheFilesDataOnly) {
  const std::string hex = file("two.hex", ":021000007590E9\n:03000000020003F8\n:00000001FF\n");
  const struct {
    int action;
    int held;
  } cases[] = {
      {KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, 1},
      {KESTO_ACTION_VERIFY, 1},
      {KESTO_ACTION_ERASE, 0},
      {KESTO_ACTION_DEVICE_INFO, 0},
      {KESTO_ACTION_FLASH_TEST, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const KestoRunRequest request = requestOf(c.action, hex);
    const KestoRunSink sink = recorder.sink();
    int outcome = -1;
    KestoPreparedRun* prepared = kestoPrepareRun(&request, &sink, &outcome);
    ASSERT_NE(prepared, nullptr);
    KestoImageFacts facts{};
    facts.size = sizeof facts;
    EXPECT_EQ(kestoPreparedImage(prepared, &facts), c.held);
    if (c.held) {
      EXPECT_EQ(facts.bytes, 5u);
      EXPECT_EQ(facts.crc32, 0x1CE304D3u);  // of 02 00 03 75 90
      EXPECT_EQ(facts.format, KESTO_FORMAT_HEX);
    }
    kestoReleaseRun(prepared);
  }
}

TEST_F(Run, PreparedImageFillsOnlyWhatAnOlderSmallerRecordHolds) {
  const std::string hex = file("two.hex", ":03000000020003F8\n:00000001FF\n");
  const KestoRunRequest request = requestOf(KESTO_ACTION_VERIFY, hex);
  const KestoRunSink sink = recorder.sink();
  int outcome = -1;
  KestoPreparedRun* prepared = kestoPrepareRun(&request, &sink, &outcome);
  ASSERT_NE(prepared, nullptr);
  KestoImageFacts facts;
  std::memset(&facts, 0xA5, sizeof facts);
  facts.size = offsetof(KestoImageFacts, format);  // a record without the format
  EXPECT_EQ(kestoPreparedImage(prepared, &facts), 1);
  EXPECT_EQ(facts.size, offsetof(KestoImageFacts, format));
  EXPECT_EQ(facts.bytes, 3u);
  EXPECT_EQ(facts.crc32, 0x65CC5CC6u);  // of 02 00 03
  int untouched;
  std::memset(&untouched, 0xA5, sizeof untouched);
  EXPECT_EQ(facts.format, untouched);
  kestoReleaseRun(prepared);
}

class SerialRun : public Run {
 protected:
  void SetUp() override {
    serial = {KESTO_SERIAL_LE, 0x7FF0, 4};
    serialFile = file("serial.txt", "1000\n");
  }
  std::string numbers() const {
    std::ifstream in(serialFile);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const int kProgram = KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY;
};

TEST_F(SerialRun, EachBoardIsProgrammedWithTheNextNumberAndTheFileAdvances) {
  open();
  const std::string hex = file("code.hex", ":03000000020003F8\n:00000001FF\n");
  EXPECT_EQ(run(kProgram, hex), KESTO_RUN_SUCCEEDED);
  EXPECT_EQ(flash(0x7FF0, 4), (std::vector<uint8_t>{0xE8, 0x03, 0x00, 0x00}));
  EXPECT_EQ(flash(0, 3), (std::vector<uint8_t>{0x02, 0x00, 0x03}));
  EXPECT_EQ(numbers(), "1001\n");
  serial = {KESTO_SERIAL_ASCII, 0x7FF8, 6};
  EXPECT_EQ(run(kProgram, hex), KESTO_RUN_SUCCEEDED);
  EXPECT_EQ(flash(0x7FF8, 6), (std::vector<uint8_t>{'0', '0', '1', '0', '0', '1'}));
  // The second board was erased first: the first one's number is gone from it.
  EXPECT_EQ(flash(0x7FF0, 4), (std::vector<uint8_t>(4, 0xFF)));
  EXPECT_EQ(recorder.serials, (std::vector<uint64_t>{1000, 1001}));
  EXPECT_EQ(numbers(), "1002\n");
}

// Another process holds the serial file's lock: the wait for it is asked about, and a
// stop ends it with nothing taken and the board not programmed; at the prepare's look
// at the file as well as at the board's take.
TEST_F(SerialRun, AStopEndsTheWaitForTheSerialFilesLock) {
  open();
  const std::string hex = file("code.hex", ":03000000020003F8\n:00000001FF\n");
  const KestoRunRequest request = requestOf(kProgram, hex);
  recorder.stopAtWait = 3;
  const KestoRunSink sink = recorder.sink();
  const std::string stopped =
      "Stopped while waiting for the serial number file: the device was not changed.";

  const int held = ::open(serialFile.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  int outcome = KESTO_RUN_SUCCEEDED;
  EXPECT_EQ(kestoPrepareRun(&request, &sink, &outcome), nullptr);
  EXPECT_EQ(outcome, KESTO_RUN_FAILED);
  EXPECT_EQ(recorder.waits, 3);
  EXPECT_EQ(recorder.message, stopped);
  EXPECT_EQ(recorder.finishedCode, KESTO_RESULT_STOPPED);

  // Prepared while the file was free, the board's take waits and is stopped.
  ASSERT_EQ(::flock(held, LOCK_UN), 0);
  KestoPreparedRun* prepared = kestoPrepareRun(&request, &sink, &outcome);
  ASSERT_NE(prepared, nullptr);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  recorder.waits = 0;
  EXPECT_EQ(kestoRunOnPort(prepared, 1, &sink), KESTO_RUN_FAILED);
  kestoReleaseRun(prepared);
  ::close(held);
  EXPECT_EQ(recorder.waits, 3);
  EXPECT_EQ(recorder.finishedCode, KESTO_RESULT_STOPPED);
  EXPECT_EQ(recorder.message, stopped);
  EXPECT_TRUE(recorder.serials.empty());
  EXPECT_EQ(numbers(), "1000\n");
  EXPECT_EQ(count(InstructionKind::chipErase), 0u);
}

TEST_F(SerialRun, ABoardThatFailsGivesItsNumberBack) {
  open(std::string(kFastClockOption) + ",stuck=0x7FF2:0x01");
  const std::string hex = file("code.hex", ":03000000020003F8\n:00000001FF\n");
  EXPECT_EQ(run(kProgram, hex, KESTO_RUN_DIAGNOSE), KESTO_RUN_FAILED);
  EXPECT_EQ(recorder.message, "Verify failed!");
  EXPECT_EQ(recorder.serials, (std::vector<uint64_t>{1000}));
  // The board's own number is what the verify compared.
  EXPECT_EQ(recorder.diagnoses,
            (std::vector<std::string>{"1 byte differs\n0x7FF2: expected 0x00, read "
                                      "0x01\nbit 0 reads 1 at every difference"}));
  EXPECT_EQ(numbers(), "1000\n");
}

// A board that fails for any reason after it took its number gives it back: the device
// stops answering in the middle of the run, or the run is stopped.
TEST_F(SerialRun, ABoardWhoseDeviceVanishesGivesItsNumberBack) {
  open(std::string(kFastClockOption) + ",stop=40");
  EXPECT_EQ(run(kProgram, file("code.hex", ":03000000020003F8\n:00000001FF\n")),
            KESTO_RUN_FAILED);
  EXPECT_EQ(recorder.serials, (std::vector<uint64_t>{1000}));
  EXPECT_EQ(numbers(), "1000\n");
}

TEST_F(SerialRun, AStoppedBoardGivesItsNumberBack) {
  open();
  recorder.stopOnSerial = true;
  EXPECT_EQ(run(kProgram, file("code.hex", ":03000000020003F8\n:00000001FF\n")),
            KESTO_RUN_FAILED);
  EXPECT_EQ(recorder.message, "User aborted action!\nDevice in unknown state.");
  EXPECT_EQ(recorder.serials, (std::vector<uint64_t>{1000}));
  EXPECT_EQ(numbers(), "1000\n");
}

// A board whose number, taken when it ran, no longer fits where it goes (another station
// moved the file on since the run was prepared) is refused, and the file is as if it had
// taken none.
TEST_F(SerialRun, ANumberThatNoLongerFitsLeavesTheFileAsIfNoneWasTaken) {
  open();
  serial = {KESTO_SERIAL_HEX, 0x7FF0, 1};
  file("serial.txt", "15\n");
  const std::string hex = file("code.hex", ":0100000002FD\n:00000001FF\n");
  const KestoRunRequest request = requestOf(kProgram, hex);
  const KestoRunSink sink = recorder.sink();
  int outcome = -1;
  KestoPreparedRun* prepared = kestoPrepareRun(&request, &sink, &outcome);
  ASSERT_NE(prepared, nullptr) << recorder.problems;
  file("serial.txt", "16\n");
  EXPECT_NE(kestoRunOnPort(prepared, 1, &sink), KESTO_RUN_SUCCEEDED);
  kestoReleaseRun(prepared);
  EXPECT_NE(recorder.problems.find("The serial number 16 does not fit in its 1 byte."),
            std::string::npos)
      << recorder.problems;
  EXPECT_EQ(numbers(), "16\n");
  EXPECT_EQ(flash(0x7FF0, 1), (std::vector<uint8_t>{0xFF}));
}

TEST_F(SerialRun, ANumberThatCannotBeGivenBackIsNamedWithTheFileAndTheCause) {
  open(std::string(kFastClockOption) + ",stuck=0x7FF2:0x01");
  const std::string hex = file("code.hex", ":03000000020003F8\n:00000001FF\n");
  recorder.removedOnSerial = serialFile;
  EXPECT_EQ(run(kProgram, hex), KESTO_RUN_FAILED);
  EXPECT_EQ(recorder.message, "Verify failed!");
  EXPECT_EQ(recorder.problems, "Error!: The serial number 1000 could not be given back to \"" +
                                   serialFile +
                                   "\" (it stays unused): No such file or directory.\n");
}

TEST_F(SerialRun, NoNumberIsTakenWhenNoDeviceAnswers) {
  open(std::string(kFastClockOption) + ",absent");
  EXPECT_EQ(run(kProgram, file("code.hex", ":0100000002FD\n:00000001FF\n")), KESTO_RUN_FAILED);
  EXPECT_TRUE(recorder.serials.empty());
  EXPECT_EQ(numbers(), "1000\n");
}

TEST_F(SerialRun, DataWhereTheNumberGoesIsReplacedOnlyWhenAllowed) {
  open();
  const std::string hex = file("tail.hex", ":027FF100AABB29\n:00000001FF\n");
  EXPECT_EQ(run(kProgram, hex), KESTO_RUN_REFUSED);
  EXPECT_EQ(recorder.problems, "Input Error!: The HEX-file \"" + hex +
                                   "\" holds data at 0x7FF0 to 0x7FF3, where the serial number "
                                   "goes.\n");
  EXPECT_EQ(count(InstructionKind::programmingEnable), 0u);
  EXPECT_EQ(run(kProgram, hex, KESTO_RUN_SERIAL_OVER_DATA), KESTO_RUN_SUCCEEDED);
  EXPECT_EQ(flash(0x7FF0, 5), (std::vector<uint8_t>{0xE8, 0x03, 0x00, 0x00, 0xFF}));
}

TEST_F(SerialRun, WhatCannotBeNumberedIsRefusedBeforeTheDevice) {
  open();
  const std::string hex = file("code.hex", ":0100000002FD\n:00000001FF\n");
  const std::string missing = root.file("missing.txt");
  const struct {
    int action;
    int format;
    uint32_t address;
    uint32_t length;
    const char* numbers;  // the serial file's content; null for no file
    std::string problem;
  } cases[] = {
      {KESTO_ACTION_VERIFY, KESTO_SERIAL_LE, 0x7FF0, 4, "1000\n",
       "A serial number is written only by programming."},
      {KESTO_ACTION_ERASE, KESTO_SERIAL_LE, 0x7FF0, 4, "1000\n",
       "A serial number is written only by programming."},
      {kProgram, KESTO_SERIAL_BE, 0x7FFE, 4, "1000\n",
       "The serial number cannot be written: the serial number's 4 bytes at 0x7FFE do not lie "
       "in the flash (0x0000 to 0x7FFF)."},
      {kProgram, KESTO_SERIAL_HEX, 0x7000, 17, "1000\n",
       "The serial number cannot be written: a serial number as hex takes 1 to 16 bytes."},
      {kProgram, 7, 0x7000, 4, "1000\n",
       "The serial number cannot be written: the serial number's format is unknown."},
      {kProgram, KESTO_SERIAL_ASCII, 0x7000, 3, "1000\n",
       "The serial number 1000 does not fit in its 3 bytes."},
      {kProgram, KESTO_SERIAL_HEX, 0x7000, 1, "1000\n",
       "The serial number 1000 does not fit in its 1 byte."},
      {kProgram, KESTO_SERIAL_LE, 0x7000, 4, "serial 1000\n",
       "The serial number file \"" + serialFile +
           "\" cannot be used: it does not hold the next number (one decimal number on its "
           "first line)."},
      {kProgram, KESTO_SERIAL_LE, 0x7000, 4, nullptr,
       "The serial number file \"" + missing + "\" cannot be used: No such file or directory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    recorder = Recorder{};
    serial = {c.format, c.address, c.length};
    serialFile = c.numbers != nullptr ? file("serial.txt", c.numbers) : missing;
    EXPECT_EQ(run(c.action, hex), KESTO_RUN_REFUSED);
    EXPECT_EQ(recorder.problems, "Input Error!: " + c.problem + "\n");
    if (c.numbers != nullptr) {
      EXPECT_EQ(numbers(), c.numbers);
    }
  }
  EXPECT_EQ(count(InstructionKind::programmingEnable), 0u);
}

TEST_F(SerialRun, TheBoardsOfAGangGetNumbersOfTheirOwn) {
  open(kFastClockOption, 3);
  const std::string hex = file("code.hex", ":0100000002FD\n:00000001FF\n");
  serial = {KESTO_SERIAL_BE, 0x7FFE, 2};
  const KestoRunRequest request = requestOf(kProgram, hex);
  Recorder recorders[3];
  KestoRunSink sinks[3] = {recorders[0].sink(), recorders[1].sink(), recorders[2].sink()};
  int outcome = -1;
  KestoPreparedRun* prepared = kestoPrepareRun(&request, &sinks[0], &outcome);
  ASSERT_NE(prepared, nullptr);
  std::vector<std::thread> runs;
  int outcomes[3] = {-1, -1, -1};
  for (int port = 1; port <= 3; ++port) {
    runs.emplace_back(
        [&, port] { outcomes[port - 1] = kestoRunOnPort(prepared, port, &sinks[port - 1]); });
  }
  for (std::thread& thread : runs) thread.join();
  kestoReleaseRun(prepared);
  std::set<uint64_t> given;
  for (int port = 0; port < 3; ++port) {
    EXPECT_EQ(outcomes[port], KESTO_RUN_SUCCEEDED);
    ASSERT_EQ(recorders[port].serials.size(), 1u);
    const uint64_t number = recorders[port].serials[0];
    given.insert(number);
    const auto& f = targets[static_cast<size_t>(port)]->flash();
    EXPECT_EQ((f[0x7FFE] << 8) | f[0x7FFF], static_cast<int>(number));
  }
  EXPECT_EQ(given, (std::set<uint64_t>{1000, 1001, 1002}));
  EXPECT_EQ(numbers(), "1003\n");
}

}  // namespace
}  // namespace kesto::test
