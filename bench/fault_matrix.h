// Every action against every fault of the virtual target, run after run with other
// seeds: the result codes, and each run that reported success although the device
// does not hold what the action claims (a false success). Program and verify claim
// the image's bytes on the device; program alone, those bits the device can program;
// verify, that the device already held them; read, the device's 32 KiB; lock bits
// and signature, the device's; the flash test, an erased flash with no stuck bit.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kesto::bench {

enum class Action { kProgramVerify, kProgram, kVerify, kRead, kReadLock, kSignature, kFlashTest };

enum class FaultKind {
  kNone,
  kAbsent,
  kDesync,
  kStuckInside,
  kStuckOutside,
  kNoise,
  kStrict,
  kStop
};

struct Fault {
  const char* name;
  FaultKind kind;
  double noise;  // for kNoise
};

struct CellResult {
  std::map<uint32_t, int> codes;  // result code (success for a data answer) -> runs
  int runs = 0;
  int falseSuccesses = 0;
  double seconds = 0.0;
};

const std::vector<Action>& allActions();
const char* actionName(Action action);
const std::vector<Fault>& allFaults();

// The runs a cell gets: 20, or one per out-of-step bit count (31) for desync.
int runsFor(const Fault& fault);

// Runs the cell in this process on fresh virtual devices in folder (a store folder
// and state files are made there); the library must not be started.
CellResult runCell(Action action, const Fault& fault, int runs, const std::string& folder);

// "S" for success, "ND" no device, "VF" verify failed, else the code in hex.
std::string codeName(uint32_t code);

}  // namespace kesto::bench
