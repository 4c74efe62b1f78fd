#include "portkit/virtual_gpiochip.h"

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "portkit/port_kit.h"
#include "portkit/registers.h"
#include "vtarget/options.h"
#include "vtarget/port_lines.h"
#include "vtarget/port_options.h"

namespace kesto::portkit {
namespace {

constexpr int kBoards = static_cast<int>(std::size(kVirtualLineSets));
// The data register values the board's lines make: reset high or low, then SCK and MOSI.
constexpr uint8_t kResetHighData = 0x49;
constexpr uint8_t kResetLowData = 0x89;

enum class Role : uint8_t { none, sck, mosi, miso, reset };

struct Board {
  uint16_t base = 0;  // its virtual port's; 0 when that port is not there
  uint64_t latencyNs = 0;
  bool sck = false;
  bool mosi = false;
  bool reset = true;
};

struct Line {
  unsigned offset = 0;
  int board = -1;  // index into the boards, -1 for a line without one
  Role role = Role::none;
  std::string name;
  std::string heldBy;    // another consumer's name, from the options
  std::string consumer;  // ours, while requested
  bool requested = false;
  bool output = false;
  int value = 0;
  // Its request, shared by the lines requested together, and its place in it.
  unsigned request = 0;
  unsigned place = 0;
  unsigned together = 0;
};

struct Chip {
  std::mutex mutex;  // requests, releases and the chip's set-up
  unsigned requests = 0;  // the last request's number
  std::string setting;  // the variables the chip was last set up from
  bool setUp = false;
  vtarget::GpioChipState state = vtarget::GpioChipState::present;
  uint64_t latencyNs[kBoards] = {};
  Line lines[vtarget::kGpioLines];
  Board boards[kBoards];
};

Chip& theChip() {
  static Chip chip;
  return chip;
}

Line* asLine(GpioLine* line) {
  return reinterpret_cast<Line*>(line);
}
GpioLine* asGpioLine(Line& line) {
  return reinterpret_cast<GpioLine*>(&line);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

int stateFileCount() {
  const std::string files = environment("KESTO_VIRTUAL_TARGET");
  int count = 1;
  for (const char c : files) count += c == ':' ? 1 : 0;
  return count;
}

void wire(Chip& chip) {
  for (unsigned offset = 0; offset < vtarget::kGpioLines; ++offset) {
    Line& line = chip.lines[offset];
    line.offset = offset;
    line.board = -1;
    line.role = Role::none;
    line.name = "GPIO" + std::to_string(offset);
    line.heldBy.clear();
  }
  for (int b = 0; b < kBoards; ++b) {
    const GpioLineSet& set = kVirtualLineSets[b];
    const std::pair<unsigned, Role> roles[] = {
        {set.sck, Role::sck}, {set.mosi, Role::mosi}, {set.miso, Role::miso}, {set.reset, Role::reset}};
    for (const auto& [offset, role] : roles) {
      chip.lines[offset].board = b;
      chip.lines[offset].role = role;
    }
  }
}

bool configure(Chip& chip);

// The chip as KESTO_VIRTUAL_TARGET and KESTO_VIRTUAL_OPTIONS make it, set up again only
// when they changed; false, with errno set, when it cannot be opened.
bool setUp(Chip& chip) {
  const std::string setting =
      environment("KESTO_VIRTUAL_TARGET") + '\n' + environment("KESTO_VIRTUAL_OPTIONS");
  if (!chip.setUp || setting != chip.setting) {
    chip.setting = setting;
    chip.setUp = configure(chip);
  }
  if (!chip.setUp) {
    errno = EINVAL;
    return false;
  }
  switch (chip.state) {
    case vtarget::GpioChipState::missing:
      errno = ENOENT;
      return false;
    case vtarget::GpioChipState::busy:
      errno = EBUSY;
      return false;
    case vtarget::GpioChipState::denied:
      errno = EACCES;
      return false;
    case vtarget::GpioChipState::present:
      return true;
  }
  return true;
}

// Names, holders, per-board latencies and the chip's state from the options; false
// when they are refused (the virtual port has said why).
bool configure(Chip& chip) {
  wire(chip);
  chip.state = vtarget::GpioChipState::present;
  const int files = std::min(stateFileCount(), kBoards);
  const std::string text = environment("KESTO_VIRTUAL_OPTIONS");
  for (int n = 1; n <= files; ++n) {
    std::string selected;
    std::string error;
    vtarget::Options options;
    if (!vtarget::optionsForPort(text, n, files, selected, error) ||
        !vtarget::parseOptions(selected, options, error)) {
      return false;
    }
    chip.latencyNs[n - 1] = options.gpioLatencyNs;
    if (options.gpioChip != vtarget::GpioChipState::present) chip.state = options.gpioChip;
    for (const vtarget::GpioLineText& used : options.gpioUsed) chip.lines[used.offset].heldBy = used.text;
    for (const vtarget::GpioLineText& named : options.gpioNames) {
      chip.lines[named.offset].name = named.text;
    }
  }
  for (int b = files; b < kBoards; ++b) chip.latencyNs[b] = 0;
  return true;
}

// Spins for what a call on the line costs, as the kernel's request would hold the caller.
void settle(const Line& line) {
  if (line.board < 0) return;
  const uint64_t ns = theChip().boards[line.board].latencyNs;
  if (ns == 0) return;
  for (const uint64_t until = platform::monotonicNs() + ns; platform::monotonicNs() < until;) {
  }
}

// The line's level taken by its board's lines, without reaching the board yet.
void take(const Line& line) {
  if (line.board < 0) return;
  Board& board = theChip().boards[line.board];
  const bool on = line.value != 0;
  if (line.role == Role::sck) board.sck = on;
  if (line.role == Role::mosi) board.mosi = on;
  if (line.role == Role::reset) board.reset = on;
}

// The board's lines as they stand now, in one write of its port's data register.
void reach(int boardIndex) {
  if (boardIndex < 0) return;
  const Board& board = theChip().boards[boardIndex];
  if (board.base == 0) return;
  const uint8_t data = static_cast<uint8_t>((board.reset ? kResetHighData : kResetLowData) |
                                            (board.sck ? vtarget::kSckLine : 0) |
                                            (board.mosi ? vtarget::kMosiLine : 0));
  outRegister(board.base, data);
}

// The lines' levels, each board they belong to reached once: the lines of one call
// change together.
void drive(GpioLine* const* lines, unsigned count) {
  for (unsigned i = 0; i < count; ++i) take(*asLine(lines[i]));
  for (unsigned i = 0; i < count; ++i) {
    const int board = asLine(lines[i])->board;
    bool first = true;
    for (unsigned j = 0; j < i; ++j) first = first && asLine(lines[j])->board != board;
    if (first) reach(board);
  }
}

GpioChip* openLookup(const char* descriptor) {
  Chip& chip = theChip();
  const std::lock_guard lock(chip.mutex);
  if (!setUp(chip)) return nullptr;
  const std::string d = descriptor != nullptr ? descriptor : "";
  if (d != kVirtualChipName && d != std::string("/dev/") + kVirtualChipName && d != "0" &&
      d != kVirtualChipLabel) {
    errno = ENOENT;
    return nullptr;
  }
  return reinterpret_cast<GpioChip*>(&chip);
}

// Whether the line can be requested now; the board's port looked up for it. A board's
// lines reach its virtual port as the driver has it now: one left out (its state file
// held by another process) holds them.
bool mayRequest(Chip& chip, Line& line) {
  if (line.board >= 0) {
    Board& board = chip.boards[line.board];
    board.base = claimedPortBase(line.board + 1);
    board.latencyNs = chip.latencyNs[line.board];
  }
  const bool unreachable = line.board >= 0 && line.board < stateFileCount() &&
                           chip.boards[line.board].base == 0 && driverOpen();
  return !line.requested && line.heldBy.empty() && !unreachable;
}

void grant(Chip& chip, Line& line, const char* consumer, bool output, unsigned place,
           unsigned together) {
  line.requested = true;
  line.output = output;
  line.consumer = consumer != nullptr ? consumer : "?";
  line.request = chip.requests;
  line.place = place;
  line.together = together;
}

// All of the lines or none, as the kernel grants a request.
int requestOutputs(GpioLine* const* lines, unsigned count, const char* consumer,
                   const int* values) {
  Chip& chip = theChip();
  const std::lock_guard lock(chip.mutex);
  if (count == 0 || count > kGpioBulkLines) {
    errno = EINVAL;
    return -1;
  }
  for (unsigned i = 0; i < count; ++i) {
    for (unsigned j = 0; j < i; ++j) {
      if (lines[j] == lines[i]) {
        errno = EBUSY;
        return -1;
      }
    }
    if (!mayRequest(chip, *asLine(lines[i]))) {
      errno = EBUSY;
      return -1;
    }
  }
  ++chip.requests;
  for (unsigned i = 0; i < count; ++i) {
    Line& line = *asLine(lines[i]);
    grant(chip, line, consumer, true, i, count);
    line.value = values != nullptr && values[i] != 0 ? 1 : 0;
  }
  drive(lines, count);
  return 0;
}

int requestInput(GpioLine* gpioLine, const char* consumer) {
  Chip& chip = theChip();
  const std::lock_guard lock(chip.mutex);
  Line& line = *asLine(gpioLine);
  if (!mayRequest(chip, line)) {
    errno = EBUSY;
    return -1;
  }
  ++chip.requests;
  grant(chip, line, consumer, false, 0, 1);
  return 0;
}

// Lines not requested together, in their request's order, are refused: libgpiod would
// set the request's lines by their places, whatever lines were named.
int setOutputs(GpioLine* const* lines, unsigned count, const int* values) {
  if (count == 0 || count > kGpioBulkLines) {
    errno = EINVAL;
    return -1;
  }
  const Line& first = *asLine(lines[0]);
  for (unsigned i = 0; i < count; ++i) {
    const Line& line = *asLine(lines[i]);
    if (!line.requested || !line.output) {
      errno = EPERM;
      return -1;
    }
    if (line.request != first.request || line.place != i || line.together != count) {
      errno = EINVAL;
      return -1;
    }
  }
  settle(first);  // one call, one wait: the kernel sets them all in one request
  for (unsigned i = 0; i < count; ++i) asLine(lines[i])->value = values[i] != 0 ? 1 : 0;
  drive(lines, count);
  return 0;
}

const GpioCalls kVirtual = {
    openLookup,
    [](GpioChip*) {},
    [](GpioChip*) { return kVirtualChipName; },
    [](GpioChip*) { return kVirtualChipLabel; },
    [](GpioChip*) { return vtarget::kGpioLines; },
    [](GpioChip*, unsigned offset) -> GpioLine* {
      if (offset >= vtarget::kGpioLines) {
        errno = EINVAL;
        return nullptr;
      }
      return asGpioLine(theChip().lines[offset]);
    },
    [](GpioChip*, const char* name) -> GpioLine* {
      for (Line& line : theChip().lines) {
        if (name != nullptr && line.name == name) return asGpioLine(line);
      }
      errno = ENOENT;
      return nullptr;
    },
    [](GpioLine* l) { return asLine(l)->offset; },
    [](GpioLine* l) { return asLine(l)->name.c_str(); },
    [](GpioLine* l) -> const char* {
      const Line& line = *asLine(l);
      if (!line.heldBy.empty()) return line.heldBy.c_str();
      return line.requested ? line.consumer.c_str() : nullptr;
    },
    [](GpioLine* l) {
      const Line& line = *asLine(l);
      return line.requested || !line.heldBy.empty();
    },
    requestOutputs,
    requestInput,
    setOutputs,
    [](GpioLine* l) {
      const Line& line = *asLine(l);
      if (!line.requested) {
        errno = EPERM;
        return -1;
      }
      settle(line);
      if (line.output || line.role != Role::miso) return line.value;
      const uint16_t base = theChip().boards[line.board].base;
      // A board that is not there leaves the input pulled up, as the port's status reads.
      if (base == 0) return 1;
      return (inRegister(static_cast<uint16_t>(base + kStatusOffset)) & vtarget::kMisoLine) != 0
                 ? 1
                 : 0;
    },
    [](GpioLine* l) {
      const std::lock_guard lock(theChip().mutex);
      Line& line = *asLine(l);
      line.requested = false;
      line.consumer.clear();
      line.request = 0;
    },
    []() -> std::vector<std::string> {
      Chip& chip = theChip();
      const std::lock_guard lock(chip.mutex);
      const int saved = errno;
      const bool missing = !setUp(chip) && chip.state == vtarget::GpioChipState::missing;
      errno = saved;
      if (missing) return {};
      return {kVirtualChipName};
    },
};

}  // namespace

const GpioCalls& virtualGpiochip() {
  return kVirtual;
}

}  // namespace kesto::portkit
