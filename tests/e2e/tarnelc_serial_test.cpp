// tarnelc --serial and --serial-file against virtual targets: each board's number in its
// flash, on its status line and in its log record; a board that fails gives its number
// back; what cannot be numbered is refused before any device is touched.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/byte_codec.h"
#include "tests/e2e/log_records.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"

namespace kesto::test {
namespace {

const char* const kStates[] = {"target.state", "target2.state", "target3.state"};
const std::string kTryHelp = "\nTry 'tarnelc --help'.\n";

class TarnelcSerial : public TarnelcTest {
 protected:
  TarnelcSerial() {
    writeFile("small.hex", hexText(kSmallProgram));
    writeFile("serial.txt", "1000\n");
  }
  std::string numbers() const {
    std::ifstream in(path("serial.txt"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  vtarget::Flash flash(const char* state) const {
    vtarget::DeviceState device;
    std::string error;
    EXPECT_EQ(vtarget::loadState(path(state), device, error), vtarget::LoadResult::loaded) << error;
    return device.flash;
  }
};

TEST_F(TarnelcSerial, TheBoardHoldsItsNumberWhichEvenAQuietRunShows) {
  const ProgramResult run = runProgram(command(
      {"-p", "-q", "@small.hex", "--serial", "0x7FF0:6:ascii", "--serial-file", "@serial.txt"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Serial number: 1000\nOperation completed successfully!\n");
  const vtarget::Flash f = flash(kStates[0]);
  EXPECT_EQ(std::string(f.begin() + 0x7FF0, f.begin() + 0x7FF6), "001000");
  EXPECT_EQ(f[0x0000], 0x02);
  EXPECT_EQ(numbers(), "1001\n");
}

// The log tells what the board holds, its number in it, and the "Image:" line the file:
// both checked against the flash the board was left with.
TEST_F(TarnelcSerial, TheLogTellsTheBoardsBytesAndTheImageLineTheFiles) {
  const ProgramResult run =
      runProgram(command({"-p", "@small.hex", "--serial", "0x7FF0:6:ascii", "--serial-file",
                          "@serial.txt", "--log", "@board.log"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const vtarget::Flash f = flash(kStates[0]);
  // The board's spans read back in address order: the file's seven bytes, then the number.
  std::string held;
  for (const auto& [first, last] : {std::pair{0x0000, 0x0002}, {0x0080, 0x0083}, {0x7FF0, 0x7FF5}}) {
    held.append(f.begin() + first, f.begin() + last + 1);
  }
  char board[64];
  std::snprintf(board, sizeof board, "0x%08X", platform::crc32(held));
  const auto records = logRecords(path("board.log"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["serial"], 1000);
  EXPECT_EQ(records[0]["bytes"], held.size());
  EXPECT_EQ(records[0]["crc32"], board);
  EXPECT_NE(run.out.find("Image: 7 bytes, CRC-32 0xB0561242\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Serial number: 1000\nBoard image: 13 bytes, CRC-32 " +
                         std::string(board) + "\n"),
            std::string::npos)
      << run.out;
}

TEST_F(TarnelcSerial, DataWhereTheNumberGoesNeedsForce) {
  const std::vector<std::string> line = {
      "-p", "-q", "@small.hex", "--serial", "0x0081:2:be", "--serial-file", "@serial.txt"};
  const ProgramResult refused = runProgram(command(line));
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, expand("Input Error!: The HEX-file \"@small.hex\" holds data at 0x0081 to "
                                "0x0082, where the serial number goes.\n"));
  EXPECT_FALSE(deviceExists());
  std::vector<std::string> forced = line;
  forced.push_back("-F");
  const ProgramResult run = runProgram(command(forced));
  EXPECT_EQ(run.status, 0) << run.err;
  const vtarget::Flash f = flash(kStates[0]);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 0x80, f.begin() + 0x84),
            (std::vector<uint8_t>{0x80, 0x03, 0xE8, 0x34}));
}

TEST_F(TarnelcSerial, WhatCannotBeNumberedIsRefusedBeforeTheDevice) {
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"-p", "@small.hex", "--serial", "0x7FF0:4:le"},
       "tarnelc: --serial needs --serial-file, which hands out the numbers" + kTryHelp},
      {{"-p", "@small.hex", "--serial-file", "@serial.txt"},
       "tarnelc: --serial-file goes with --serial" + kTryHelp},
      {{"-v", "@small.hex", "--serial", "0x7FF0:4:le", "--serial-file", "@serial.txt"},
       "tarnelc: --serial goes with -p only" + kTryHelp},
      {{"-e", "--serial", "0x7FF0:4:le", "--serial-file", "@serial.txt"},
       "tarnelc: --serial goes with -p only" + kTryHelp},
      {{"-p", "@small.hex", "--serial", "0x7FF0:4", "--serial-file", "@serial.txt"},
       "tarnelc: --serial 0x7FF0:4: the serial number is ADDR:LEN:FMT, FMT le, be, ascii or hex" +
           kTryHelp},
      {{"-p", "@small.hex", "--serial=0x7FF0:4:bcd", "--serial-file", "@serial.txt"},
       "tarnelc: --serial 0x7FF0:4:bcd: the serial number is ADDR:LEN:FMT, FMT le, be, ascii or "
       "hex" +
           kTryHelp},
      // A form that only begins (or ends) like a known one is none.
      {{"-p", "@small.hex", "--serial", "0x7FF0:4:lex", "--serial-file", "@serial.txt"},
       "tarnelc: --serial 0x7FF0:4:lex: the serial number is ADDR:LEN:FMT, FMT le, be, ascii or "
       "hex" +
           kTryHelp},
      {{"-p", "@small.hex", "--serial", "0x7FF0:4:hex8", "--serial-file", "@serial.txt"},
       "tarnelc: --serial 0x7FF0:4:hex8: the serial number is ADDR:LEN:FMT, FMT le, be, ascii or "
       "hex" +
           kTryHelp},
      {{"-p", "@small.hex", "--serial", "0x7FF0:4:asciiz", "--serial-file", "@serial.txt"},
       "tarnelc: --serial 0x7FF0:4:asciiz: the serial number is ADDR:LEN:FMT, FMT le, be, ascii "
       "or hex" +
           kTryHelp},
      {{"-p", "@small.hex", "--serial", "0x7FF0:4:l", "--serial-file", "@serial.txt"},
       "tarnelc: --serial 0x7FF0:4:l: the serial number is ADDR:LEN:FMT, FMT le, be, ascii or "
       "hex" +
           kTryHelp},
      {{"-p", "@small.hex", "--serial", "top:4:le", "--serial-file", "@serial.txt"},
       "tarnelc: --serial top:4:le: the serial number is ADDR:LEN:FMT, FMT le, be, ascii or hex" +
           kTryHelp},
      {{"-p", "@small.hex", "--serial", "0x7FF0::le", "--serial-file", "@serial.txt"},
       "tarnelc: --serial 0x7FF0::le: the serial number is ADDR:LEN:FMT, FMT le, be, ascii or "
       "hex" +
           kTryHelp},
      {{"-p", "@small.hex", "--serial", "0x7FFE:4:le", "--serial-file", "@serial.txt"},
       "Input Error!: The serial number cannot be written: the serial number's 4 bytes at 0x7FFE "
       "do not lie in the flash (0x0000 to 0x7FFF).\n"},
      {{"-p", "@small.hex", "--serial", "0x7FF0:9:be", "--serial-file", "@serial.txt"},
       "Input Error!: The serial number cannot be written: a serial number as be takes 1 to 8 "
       "bytes.\n"},
      {{"-p", "@small.hex", "--serial", "0x7FF0:3:ascii", "--serial-file", "@serial.txt"},
       "Input Error!: The serial number 1000 does not fit in its 3 bytes.\n"},
      {{"-p", "@small.hex", "--serial", "0x7FF0:4:le", "--serial-file", "@missing.txt"},
       "Input Error!: The serial number file \"@missing.txt\" cannot be used: No such file or "
       "directory.\n"},
  };
  for (const auto& c : cases) {
    const ProgramResult run = runProgram(command(c.arguments));
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err, expand(c.err));
    EXPECT_EQ(run.out, "") << c.err;
  }
  EXPECT_FALSE(deviceExists());
  EXPECT_EQ(numbers(), "1000\n");
}

TEST_F(TarnelcSerial, AGangNumbersItsBoardsAndAFailedBoardGivesItsNumberBack) {
  setenv("KESTO_VIRTUAL_TARGET",
         (path(kStates[0]) + ":" + path(kStates[1]) + ":" + path(kStates[2])).c_str(), 1);
  // LPT2's board keeps bit 4 of the number's last byte (0 in 0xE8 to 0xEA) at 1: its
  // verify fails.
  deviceOptions("2:stuck=0x7FF1:0x10");
  const ProgramResult run =
      runProgram(command({"-p", "-q", "-l", "1,2,3", "@small.hex", "--serial", "0x7FF0:2:be",
                          "--serial-file", "@serial.txt", "--log", "@line.log"}));
  EXPECT_EQ(run.status, 1) << run.err;
  const auto records = logRecords(path("line.log"));
  std::set<uint64_t> kept;
  uint64_t failed = 0;
  for (const auto& record : records) {
    const int port = record["port"];
    const uint64_t serial = record["serial"];
    EXPECT_NE(run.out.find("LPT" + std::to_string(port) +
                           ": Serial number: " + std::to_string(serial) + "\n"),
              std::string::npos)
        << run.out;
    if (port == 2) {
      EXPECT_EQ(record["exit"], 1);
      failed = serial;
      continue;
    }
    EXPECT_EQ(record["exit"], 0);
    kept.insert(serial);
    const vtarget::Flash f = flash(kStates[port - 1]);
    EXPECT_EQ((f[0x7FF0] << 8) | f[0x7FF1], static_cast<int>(serial));
  }
  EXPECT_EQ(records.size(), 3u);
  ASSERT_EQ(kept.size(), 2u);
  std::set<uint64_t> all = kept;
  all.insert(failed);
  EXPECT_EQ(all, (std::set<uint64_t>{1000, 1001, 1002}));
  // The failed board's number is the next one handed out.
  EXPECT_EQ(numbers(), failed == 1002 ? "1002\n" : "1003\n" + std::to_string(failed) + "\n");
}

}  // namespace
}  // namespace kesto::test
