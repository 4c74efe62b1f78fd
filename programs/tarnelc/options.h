// tarnelc's command line: tarnel's options with their meanings, and the console's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kesto/kesto.h"

namespace tarnelc {

constexpr int kMaxRandomPasses = KESTO_MAX_FLASH_TEST_PASSES;
// -V's levels: 1 adds the SPI clock the run got, 2 each step of the run as a line.
constexpr int kVerboseClock = 1;
constexpr int kVerboseSteps = 2;
constexpr int kMostVerbose = kVerboseSteps;
// Where the station page listens unless --serve names an address: this machine only.
constexpr const char* kDefaultServeAddress = "127.0.0.1";

enum class Action {
  kNone,
  kProgram,
  kErase,
  kVerify,
  kRead,
  kFlashTest,
  kDeviceInfo,
  kListPorts,
  kListCables,
  kDoctor,
  kPinout,
  kReport,     // --report: the store's figures
  kHistory,    // --history SERIAL: every run of a serial number
  kExport,     // --export csv: every board record
  kImportLog,  // --import-log FILE: a log's records into the store
  kReclaim,    // --series-reclaim: the numbers a station left taken, decided
};

// The questions of the production store, which touch no device.
constexpr bool asksStore(Action action) {
  return action == Action::kReport || action == Action::kHistory || action == Action::kExport ||
         action == Action::kImportLog || action == Action::kReclaim;
}

// Programming and erasing change the lock bits: -R and -W go with them, and the lock
// state is shown after the run.
constexpr bool setsLockBits(Action action) {
  return action == Action::kProgram || action == Action::kErase;
}

// --serial ADDR:LEN:FMT: where each board's number goes and in which form.
struct SerialSpec {
  int format = KESTO_SERIAL_NONE;  // KESTO_SERIAL_*; NONE without --serial
  uint32_t address = 0;
  uint32_t length = 0;
};

// The actions a station loop runs board after board: the ones on a device that need
// nothing of one board but the board.
constexpr bool loops(Action action) {
  return action == Action::kProgram || action == Action::kErase || action == Action::kVerify ||
         action == Action::kFlashTest || action == Action::kDeviceInfo;
}

struct Options {
  Action action = Action::kNone;
  int lockFlags = 0;
  bool lockGiven = false;  // -R or -W, which only programming and erasing use
  std::string hexFile;
  bool hexFileGiven = false;
  int portNumber = 1;
  bool portGiven = false;      // -l
  std::vector<int> gangPorts;  // -l 1,2,3: the ports to run on at once; empty for one port
  bool allPorts = false;       // -l all: every port the library finds, at once
  // -l with a list or all: the job on several ports at once.
  bool onSeveralPorts() const { return allPorts || !gangPorts.empty(); }
  float clockMHz = 14.7456f;
  uint32_t maxSpiHz = KESTO_MAX_SPI_HZ;  // --spi-hz
  int randomPasses = 16;
  bool passesGiven = false;
  bool yes = false;
  bool quiet = false;
  int verbose = 0;                 // -V, given once or more: what the run's lines add
  bool force = false;              // -F: a device whose signature names no known kind is run on too
  std::string portSpec;            // -P: a device file (/dev/parportN) or a base address (0x378)
  // --cable: the cables the boards hang on, one board each; empty for -l and -P's ports.
  std::vector<std::string> cables;
  int format = KESTO_FORMAT_AUTO;  // --format: the file's format, else found from it
  uint32_t offset = 0;             // --offset: where a binary file's first byte goes
  bool offsetGiven = false;
  std::string logFile;  // --log: where each board's record is appended; empty for none
  std::string traceFile;  // --trace: where the boards' line accesses are appended
  SerialSpec serial;
  std::string serialFile;  // --serial-file: hands out the numbers
  bool loop = false;       // --loop: the job board after board, until a stop signal
  bool trim = false;       // --trim: a read's file without the erased bytes at its end
  std::string store;       // --store: the production store's URL; empty for none
  std::string series;      // --series: the store's series the serial numbers come from
  std::optional<uint64_t> seriesStart;  // --series-start: the series' first number
  std::string station;     // --station: the station's name; empty for the host's
  std::string since;       // --since: the report's and export's first time
  bool json = false;       // --json: the report as JSON
  uint64_t historySerial = 0;  // --history SERIAL
  std::string importLog;   // --import-log FILE
  std::string spool;       // the store's spool: beside the log; empty for the library's place
  bool check = false;      // --check: what the run would refuse, and nothing on the device
  std::string jobFile;     // --job: the station's settings, which the command line overrides
  bool serve = false;      // --serve: the station page, at serveAddress:servePort
  std::string serveAddress;
  int servePort = 0;
};

struct CommandLine {
  enum class Kind { kRun, kHelp, kVersion, kError } kind = Kind::kRun;
  Options options;
  std::string error;  // for kError: what is wrong, in one line
};

// The format's name as --format takes it ("hex"); empty for one it does not know.
const char* formatName(int format);
// The names of the formats the library reads, as a list in words: "hex, srec or bin".
std::string formatNames();

// The file "-" of a read: the image goes to standard output, every line to standard error.
bool imageToStandardOutput(const Options& options);

// Reads the arguments that follow the program name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace tarnelc
