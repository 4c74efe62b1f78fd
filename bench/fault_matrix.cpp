#include "bench/fault_matrix.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/virtual_device.h"
#include "kesto/kesto.h"
#include "platform/clock.h"
#include "vtarget/device_state.h"
#include "vtarget/lock_bits.h"
#include "vtarget/target.h"

namespace kesto::bench {
namespace {

constexpr float kClockHz = 24000000.0f;
constexpr uint32_t kSpiHz = 3000000;
constexpr int kFlashSize = KESTO_FLASH_SIZE;
constexpr int kPageSize = 1 << KESTO_PAGE_SHIFT;

int keepGoing(const char*, int) {
  return 1;
}

// One run's setting: the image, what the device holds before, and its options.
struct Run {
  Mem8051 image;
  vtarget::DeviceState before;
  std::string options;
  bool stuck = false;  // the device has bits that stay 1
  uint16_t stuckAddress = 0;
  uint8_t stuckMask = 0;
};

// A few spans of random bytes in random pages.
void fillImage(Mem8051& image, std::mt19937& random) {
  Mem8051Init(&image, KESTO_PAGE_SHIFT);
  const int spans = 1 + static_cast<int>(random() % 3);
  for (int i = 0; i < spans; ++i) {
    const auto length = static_cast<int32_t>(1 + random() % 200);
    const auto address = static_cast<uint16_t>(random() % (kFlashSize - length));
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    kestoWriteTo8051Mem(&image, bytes.data(), address, length);
  }
}

// Instructions an action sends on a quiet line, for a stop point inside the run: the
// transaction's closing enable included, and data it hands out read twice to agree.
uint64_t instructionsOf(Action action, const Mem8051& image) {
  uint64_t spanBytes = 0;
  for (const Mem8051Span* s = image.spans.next; s != nullptr; s = s->next) {
    spanBytes += s->last - s->first + 1;
  }
  const uint64_t program = 3 + 129u * static_cast<uint64_t>(image.usedPages);
  switch (action) {
    case Action::kProgramVerify:
      return program + 1 + spanBytes + 1;
    case Action::kProgram:
      return program + 1;
    case Action::kVerify:
      return 1 + spanBytes + 1;
    case Action::kRead:
      return 1 + 2 * kFlashSize + 1;
    case Action::kReadLock:
    case Action::kSignature:
      return 1 + 2 + 1;
    case Action::kFlashTest:
      return 4 * (3 + 256 * 129 + 1 + kFlashSize);
  }
  return 1;
}

std::string faultOption(const Fault& fault, Run& run, Action action, int index,
                        std::mt19937& random) {
  char text[64];
  switch (fault.kind) {
    case FaultKind::kNone:
      return "";
    case FaultKind::kAbsent:
      return ",absent";
    case FaultKind::kDesync:
      return ",desync=" + std::to_string(1 + index % 31);
    case FaultKind::kStuckInside:
    case FaultKind::kStuckOutside: {
      // Inside: a byte of the image with a 0 bit that stays 1. Outside: a page the
      // image does not use.
      uint32_t address = 0;
      if (fault.kind == FaultKind::kStuckInside) {
        const Mem8051Span* s = run.image.spans.next;
        address = s->first + static_cast<uint32_t>(random() % (s->last - s->first + 1));
        if (run.image.data[address] == 0xFF) run.image.data[address] = 0x00;
      } else {
        do {
          address = static_cast<uint32_t>(random() % kFlashSize);
        } while (run.image.pageMap[address / kPageSize] != 0);
      }
      const uint8_t zeros = static_cast<uint8_t>(~run.image.data[address]);
      run.stuckMask = fault.kind == FaultKind::kStuckInside
                          ? static_cast<uint8_t>(zeros & -zeros)
                          : static_cast<uint8_t>(1u << (random() % 8));
      run.stuckAddress = static_cast<uint16_t>(address);
      run.stuck = true;
      std::snprintf(text, sizeof text, ",stuck=0x%04X:0x%02X", address, run.stuckMask);
      return text;
    }
    case FaultKind::kNoise:
      std::snprintf(text, sizeof text, ",noise=%g", fault.noise);
      return text;
    case FaultKind::kStrict:
      return ",strict";
    case FaultKind::kStop:
      return ",stop=" + std::to_string(1 + random() % instructionsOf(action, run.image));
  }
  return "";
}

// What the device holds before the run: for verify the image as programmed there
// (stuck bits staying 1), for read random bytes, for read lock random flags short of
// read protection, always a random signature.
void prepareDevice(Run& run, Action action, std::mt19937& random) {
  vtarget::DeviceState& state = run.before;
  state.signature = static_cast<uint8_t>(random());
  if (action == Action::kVerify) {
    for (const Mem8051Span* s = run.image.spans.next; s != nullptr; s = s->next) {
      for (uint32_t a = s->first; a <= s->last; ++a) state.flash[a] = run.image.data[a];
    }
    if (run.stuck) state.flash[run.stuckAddress] |= run.stuckMask;
  }
  if (action == Action::kRead) {
    for (uint8_t& b : state.flash) b = static_cast<uint8_t>(random());
  }
  if (action == Action::kReadLock) {
    state.lockBits = vtarget::wireBits(static_cast<uint8_t>(random() & 0x1E));
  }
}

// The image's spans in flash; with stuck given, as far as the device can program them
// (program alone claims no more: it does not verify).
bool spansHeld(const Run& run, const vtarget::Flash& flash, bool stuck) {
  for (const Mem8051Span* s = run.image.spans.next; s != nullptr; s = s->next) {
    for (uint32_t a = s->first; a <= s->last; ++a) {
      uint8_t expected = run.image.data[a];
      if (stuck && run.stuck && a == run.stuckAddress) expected |= run.stuckMask;
      if (flash[a] != expected) return false;
    }
  }
  return true;
}

// True when the device holds what a successful run of the action claims.
bool claimHolds(Action action, uint32_t result, const Run& run, const Mem8051& readBack,
                const vtarget::Target& device) {
  switch (action) {
    case Action::kProgramVerify:
    case Action::kVerify:
      return spansHeld(run, device.flash(), false);
    case Action::kProgram:
      return spansHeld(run, device.flash(), true);
    case Action::kRead:
      for (int a = 0; a < kFlashSize; ++a) {
        if (readBack.data[a] != device.flash()[static_cast<size_t>(a)]) return false;
      }
      return true;
    case Action::kReadLock:
      return result == vtarget::lockFlags(device.lockBits());
    case Action::kSignature:
      return result == device.signature();
    case Action::kFlashTest:
      // A flash with bits that stay 1 is no working flash.
      if (run.stuck) return false;
      for (uint8_t b : device.flash()) {
        if (b != 0xFF) return false;
      }
      return true;
  }
  return false;
}

bool dataAnswer(Action action) {
  return action == Action::kReadLock || action == Action::kSignature;
}

uint32_t runAction(Action action, Run& run, Mem8051& readBack, int base) {
  switch (action) {
    case Action::kProgramVerify:
      return kestoQM4870SPItransaction(&run.image, base, kClockHz, kSpiHz,
                                       KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, 0, keepGoing,
                                       nullptr);
    case Action::kProgram:
      return kestoQM4870SPItransaction(&run.image, base, kClockHz, kSpiHz, KESTO_ACTION_PROGRAM, 0,
                                       keepGoing, nullptr);
    case Action::kVerify:
      return kestoQM4870SPItransaction(&run.image, base, kClockHz, kSpiHz, KESTO_ACTION_VERIFY, 0,
                                       keepGoing, nullptr);
    case Action::kRead:
      return kestoQM4870SPItransaction(&readBack, base, kClockHz, kSpiHz, KESTO_ACTION_READ, 0,
                                       keepGoing, nullptr);
    case Action::kReadLock:
      return kestoQM4870SPItransaction(nullptr, base, kClockHz, kSpiHz, KESTO_ACTION_READ_LOCK, 0,
                                       keepGoing, nullptr);
    case Action::kSignature:
      return kestoQM4870SPItransaction(nullptr, base, kClockHz, kSpiHz, KESTO_ACTION_SIGNATURE, 0,
                                       keepGoing, nullptr);
    case Action::kFlashTest:
      return kestoQM4870PerformFlashTest(0, base, kClockHz, kSpiHz, keepGoing, nullptr);
  }
  return 0;
}

}  // namespace

const std::vector<Action>& allActions() {
  static const std::vector<Action> actions = {
      Action::kProgramVerify, Action::kProgram,   Action::kVerify,    Action::kRead,
      Action::kReadLock,      Action::kSignature, Action::kFlashTest,
  };
  return actions;
}

const char* actionName(Action action) {
  switch (action) {
    case Action::kProgramVerify:
      return "prog+verify";
    case Action::kProgram:
      return "program";
    case Action::kVerify:
      return "verify";
    case Action::kRead:
      return "read";
    case Action::kReadLock:
      return "lock bits";
    case Action::kSignature:
      return "signature";
    case Action::kFlashTest:
      return "flash test";
  }
  return "";
}

const std::vector<Fault>& allFaults() {
  static const std::vector<Fault> faults = {
      {"none", FaultKind::kNone, 0.0},
      {"absent", FaultKind::kAbsent, 0.0},
      {"desync=1..31", FaultKind::kDesync, 0.0},
      {"stuck inside", FaultKind::kStuckInside, 0.0},
      {"stuck outside", FaultKind::kStuckOutside, 0.0},
      {"noise=1e-4", FaultKind::kNoise, 1e-4},
      {"noise=1e-3", FaultKind::kNoise, 1e-3},
      {"strict", FaultKind::kStrict, 0.0},
      {"stops mid-run", FaultKind::kStop, 0.0},
  };
  return faults;
}

int runsFor(const Fault& fault) {
  return fault.kind == FaultKind::kDesync ? 31 : 20;
}

CellResult runCell(Action action, const Fault& fault, int runs, const std::string& folder) {
  CellResult cell;
  const std::string stateFile = folder + "/target.state";
  setenv("KESTO_ROOT", folder.c_str(), 1);
  setenv("KESTO_VIRTUAL_TARGET", stateFile.c_str(), 1);
  const uint64_t start = platform::monotonicNs();
  for (int index = 0; index < runs; ++index) {
    const auto seed = static_cast<unsigned>(4870 + 7919 * index + 131 * static_cast<int>(action));
    std::mt19937 random(seed);
    Run run;
    fillImage(run.image, random);
    run.options =
        "clock=24,seed=" + std::to_string(seed) + faultOption(fault, run, action, index, random);
    prepareDevice(run, action, random);
    std::string error;
    if (!vtarget::saveState(stateFile, run.before, false, error)) {
      std::fprintf(stderr, "bench-faults: %s\n", error.c_str());
      std::exit(1);
    }
    setenv("KESTO_VIRTUAL_OPTIONS", run.options.c_str(), 1);
    if (kestoInit() != 1 || vtarget::activeTarget() == nullptr) {
      std::fprintf(stderr, "bench-faults: the virtual device does not start\n");
      std::exit(1);
    }
    Mem8051 readBack;
    Mem8051Init(&readBack, KESTO_PAGE_SHIFT);
    uint32_t result = runAction(action, run, readBack, kestoGetParPortBaseAdr(1));
    const bool success = result == KESTO_RESULT_SUCCESS || (dataAnswer(action) && result < 256);
    if (success && !claimHolds(action, result, run, readBack, *vtarget::activeTarget())) {
      ++cell.falseSuccesses;
    }
    if (success) result = KESTO_RESULT_SUCCESS;
    ++cell.codes[result];
    ++cell.runs;
    kestoRelease();
    Mem8051Destroy(&readBack);
    Mem8051Destroy(&run.image);
  }
  cell.seconds = secondsSince(start);
  return cell;
}

std::string codeName(uint32_t code) {
  switch (code) {
    case KESTO_RESULT_SUCCESS:
      return "S";
    case KESTO_RESULT_NO_DEVICE:
      return "ND";
    case KESTO_RESULT_VERIFY_FAILED:
      return "VF";
    default:
      break;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%08X", code);
  return text;
}

}  // namespace kesto::bench
