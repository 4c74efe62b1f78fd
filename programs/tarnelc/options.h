// tarnelc's command line: tarnel's options with their meanings, and the console's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kesto/kesto.h"

namespace tarnelc {

constexpr int kMaxRandomPasses = 1000;

enum class Action {
  kNone,
  kProgram,
  kErase,
  kVerify,
  kRead,
  kFlashTest,
  kDeviceInfo,
  kListPorts,
  kDoctor,
  kPinout
};

// Programming and erasing change the lock bits: -R and -W go with them, and the lock
// state is shown after the run.
constexpr bool setsLockBits(Action action) {
  return action == Action::kProgram || action == Action::kErase;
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
  int randomPasses = 16;
  bool passesGiven = false;
  bool yes = false;
  bool quiet = false;
  bool force = false;              // -F: a device whose signature names no known kind is run on too
  std::string portSpec;            // -P: a device file (/dev/parportN) or a base address (0x378)
  int format = KESTO_FORMAT_AUTO;  // --format: the file's format, else found from it
  uint32_t offset = 0;             // --offset: where a binary file's first byte goes
  bool offsetGiven = false;
  std::string logFile;  // --log: where each board's record is appended; empty for none
  bool trim = false;    // --trim: a read's file without the erased bytes at its end
};

struct CommandLine {
  enum class Kind { kRun, kHelp, kVersion, kError } kind = Kind::kRun;
  Options options;
  std::string error;  // for kError: what is wrong, in one line
};

// The format's name as --format takes it ("hex"); empty for one it does not know.
const char* formatName(int format);

// The file "-" of a read: the image goes to standard output, every line to standard error.
bool imageToStandardOutput(const Options& options);

// Reads the arguments that follow the program name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace tarnelc
