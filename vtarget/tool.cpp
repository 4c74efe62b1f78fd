#include "vtarget/tool.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "vtarget/hex_file.h"
#include "vtarget/options.h"
#include "vtarget/port_lines.h"
#include "vtarget/state_lock.h"
#include "vtarget/trace_replay.h"

namespace kesto::vtarget {
namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: vtarget init [--force] FILE [signature=0xNN]\n"
    "       vtarget load FILE HEXFILE\n"
    "       vtarget dump FILE\n"
    "       vtarget show FILE\n"
    "       vtarget replay FILE TRACEFILE\n"
    "       vtarget help\n";

std::string hexByte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
  return text;
}

std::string helpText() {
  std::ostringstream text;
  text << kUsageText << R"(
A virtual QM4870 on the virtual parallel port. FILE holds its flash (32768 bytes),
lock bits, signature and the statistics of its last session; KESTO_VIRTUAL_TARGET
names it, and a missing FILE there starts an erased device. Up to three files
separated by ':' give a device each on LPT1 (0x378), LPT2 (0x278) and LPT3 (0x3BC):
  KESTO_VIRTUAL_TARGET=a.state:b.state:c.state

  init  creates or replaces FILE: an erased device (flash 0xFF, no lock flags),
        signature )"
       << hexByte(kDefaultSignature) << R"( unless given; a FILE that holds anything
        else than a state file (a HEX file, a document) is left as it is unless
        --force is given (an empty one is taken)
  load  puts the bytes of an Intel HEX file into the flash as they stand
        (no protocol, no lock bits, no AND with the old contents)
  dump  writes the whole flash as Intel HEX to standard output
  show  prints signature, lock flags, write-cycle value and the statistics of the
        last session, one "key: value" per line ("none" for what was not seen)

Port trace (KESTO_VIRTUAL_TRACE=TRACEFILE): every register access made while the
virtual port is open is appended to TRACEFILE, one a line:
  <nanoseconds since the port opened> <W|R><register offset 0, 1 or 2> <value, 2 hex>
for example "123456 W0 C9" (data written) or "123999 R1 20" (status read). With
several ports, TRACE1:TRACE2:TRACE3 gives each port its own file, in the order of
the state files; one TRACEFILE takes every port's lines, in whole pieces, which name
no port. Tracing may slow the port; it does not change what the device sees.

  replay  plays a TRACEFILE of that format (or one tarnelc --trace wrote on any
        cable) into the device of FILE, with the options below: each write at its
        time, each status read compared with the device's MISO; prints the
        accesses, status reads and differing reads, exit 1 when any differ. FILE
        keeps what the device took, and show gives its statistics (violations)

Options (KESTO_VIRTUAL_OPTIONS, comma-separated). Each applies to every port, or
with a port's number in front to that port alone, in the order given:
  KESTO_VIRTUAL_OPTIONS=clock=24,2:absent,3:clock=3
  absent           no device: MISO reads 1 and nothing answers
  signature=0xNN   the signature byte (kept in FILE)
  clock=MHZ        the device clock, default )"
       << kDefaultClockMhz << R"(
  desync=N         after each reset the device is N bits out of step (0..31, default 0)
  stuck=ADDR:MASK  those bits of the byte at ADDR stay 1 when programmed (may repeat)
  noise=P          each MISO bit read flips with probability P (0..1)
  seed=N           seed of the noise, default )"
       << kDefaultNoiseSeed << R"(
  strict           a timing or read-access violation makes a wrong bit
  stop=N           after N instructions the device answers no more (lost power)
  miso=0|1         MISO stays at that level: a shorted line, or no cable on the port
  latency=NS[:J]   each port access takes NS ns and up to J more at random (busy)
  plug=PATH        the device answers only while PATH exists (see plug below)

Device facts:
  reset      a low pulse of data bit 6 of at least )"
       << kResetPulseNs / 1000 << R"( us resets the serial logic: bit
             counter to N (desync), page buffer to 0xFF, programming mode left; a
             shorter pulse is a violation and resets nothing
  framing    SCK rising edges take MOSI into a bit counter that runs on across words
             (mod 32); an instruction runs at the rising edge of its 32nd bit. A host
             word is in step when the counter is 0 at its first bit; each extra
             clock pulse moves the counter one bit
  MISO       while byte 2 comes in, the device shifts out byte 1 if byte 0 was 0xAC;
             during byte 3 of read signature, read byte and read lock bits, the data;
             1 everywhere else
  read data  ready )"
       << kReadAccessNs / 1000 << R"( us after the rising edge of bit 23; a data bit read
             earlier is a violation, and with strict it reads inverted
  modes      outside programming mode only programming enable is obeyed; unknown
             words are counted and ignored
  busy       )"
       << kWritePageBusyNs / 1000 << R"( us after write page, )" << kChipEraseBusyNs / 1000000
       << R"( ms after chip erase, from the rising edge
             that completed it; an instruction completed meanwhile is ignored and
             counted
  flash      write page takes page buffer AND old contents and clears the buffer;
             chip erase sets the flash to 0xFF, clears the lock bits and leaves
             programming mode
  timing     an SCK high or low phase shorter than )"
       << kMinPhaseClocks << R"( device clock periods is a
             violation; with strict the next bit taken is inverted
  lock bits  kept as on the wire (0 = flag set); write lock bits only sets flags;
             read lock bits answers 0xE0 | the wire bits. Write protection (upper
             256 << k bytes for k = 1..6, all for 7; page 0 for the boot-block flag)
             refuses write page there, flash unchanged. Read protection makes read
             byte answer )"
       << hexByte(kReadProtectedValue) << R"(
  port       data-register values other than)";
  for (uint8_t value : kPortValues) text << ' ' << hexByte(value);
  text << R"( are
             counted; the control register is only watched
  state      FILE is saved after write page, write lock bits and chip erase, and
             when the port is released. A save that fails (disk full) makes the
             device stop answering, with the reason on standard error
  plug       with plug=PATH a board comes and goes: PATH is looked at on a port
             access )"
       << kPlugLookNs / 1000000 << R"( ms or more after the last look, and while it is
             missing the device is absent. A board put on starts as after
             power-up, with the stuck=ADDR:MASK items PATH holds (one a line
             or comma-separated) as its own faults besides the port's; a board
             whose PATH is not a regular file or cannot be read that way does not
             answer, with the reason on standard error
)";
  return text.str();
}

int usageError(std::ostream& err, const std::string& message) {
  err << "vtarget: " << message << '\n' << kUsageText;
  return kUsage;
}

int failed(std::ostream& err, const std::string& message) {
  err << "vtarget: " << message << '\n';
  return kFailed;
}

// An existing state file, or the reason it is not there or not usable.
bool loadExisting(const std::string& path, DeviceState& state, std::string& error) {
  switch (loadState(path, state, error)) {
    case LoadResult::loaded:
      return true;
    case LoadResult::missing:
      error = "virtual target state file \"" + path + "\" does not exist (vtarget init makes it)";
      return false;
    case LoadResult::refused:
      break;
  }
  return false;
}

constexpr char kForce[] = "--force";

int init(const std::vector<std::string>& args, bool force, std::ostream& err) {
  DeviceState state;
  if (args.size() == 3) {
    std::string error;
    Options options;
    std::string_view text = args[2];
    for (size_t start = 0; start <= text.size();) {
      const size_t comma = std::min(text.find(',', start), text.size());
      if (text.substr(start, comma - start).rfind("signature=", 0) != 0) {
        return usageError(err,
                          "init takes only signature=0xNN; the other options belong in "
                          "KESTO_VIRTUAL_OPTIONS");
      }
      start = comma + 1;
    }
    if (!parseOptions(text, options, error)) return failed(err, error);
    state.signature = *options.signature;
  }
  std::string error;
  const std::unique_ptr<StateLock> lock = lockState(args[1], error);
  if (lock == nullptr) return failed(err, error);
  if (!force && holdsOtherThanState(args[1])) {
    return failed(err, "\"" + args[1] + "\" is not a virtual target state file; init " + kForce +
                           " replaces it");
  }
  if (!saveState(args[1], state, true, error)) return failed(err, error);
  return kDone;
}

int load(const std::vector<std::string>& args, std::ostream& err) {
  DeviceState state;
  std::string error;
  const std::unique_ptr<StateLock> lock = lockState(args[1], error);
  if (lock == nullptr) return failed(err, error);
  if (!loadExisting(args[1], state, error)) return failed(err, error);
  std::ifstream hex(args[2]);
  if (!hex) return failed(err, "cannot open HEX file \"" + args[2] + "\"");
  if (!readHex(hex, state.flash, error)) return failed(err, args[2] + ": " + error);
  if (!saveState(args[1], state, true, error)) return failed(err, error);
  return kDone;
}

int dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  DeviceState state;
  std::string error;
  if (!loadExisting(args[1], state, error)) return failed(err, error);
  writeHex(out, state.flash);  // whether it reached standard output is checked at the end
  return kDone;
}

int show(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  DeviceState state;
  std::string error;
  if (!loadExisting(args[1], state, error)) return failed(err, error);
  out << "signature: " << hexByte(state.signature) << '\n';
  out << "lock_flags: " << hexByte(lockFlags(state.lockBits)) << '\n';
  forEachStatistic(state.statistics, [&](const std::string& key, uint64_t value) {
    out << key << ": ";
    if (value == kNotSeen) {
      out << "none\n";
    } else {
      out << value << '\n';
    }
  });
  return kDone;
}

// The trace's writes go to the device of FILE, with KESTO_VIRTUAL_OPTIONS, each at its
// time from a second after the device's start; each status read is compared.
int replay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::ifstream trace(args[2]);
  if (!trace) return failed(err, "cannot open trace file \"" + args[2] + "\"");
  const char* options = std::getenv("KESTO_VIRTUAL_OPTIONS");
  std::string error;
  std::unique_ptr<PortDevice> device = openDevice(args[1], options != nullptr ? options : "", error);
  if (device == nullptr) return failed(err, error);
  constexpr uint64_t kStartNs = 1'000'000'000;
  const ReplayResult result = replayTrace(trace, *device, kStartNs);
  if (!device->close(error)) return failed(err, error);
  if (!result.error.empty()) return failed(err, args[2] + ": " + result.error);
  if (result.accesses == 0) return failed(err, args[2] + ": holds no access to replay");
  out << "accesses: " << result.accesses << "\nstatus reads: " << result.reads
      << "\ndiffering reads: " << result.differences << '\n';
  if (result.differences == 0) return kDone;
  return failed(err, args[2] + ": " + result.first);
}

struct Command {
  std::string_view name;
  size_t minArgs;  // with the command itself
  size_t maxArgs;
};

constexpr Command kCommands[] = {{"init", 2, 3}, {"load", 3, 3}, {"dump", 2, 2}, {"show", 2, 2},
                               {"replay", 3, 3}};

}  // namespace

int runTool(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
  if (given.empty()) return usageError(err, "no command given");
  // init's --force may stand anywhere after the command.
  std::vector<std::string> args = given;
  const bool force = args[0] == "init" && std::erase(args, kForce) > 0;
  const std::string& name = args[0];
  if (name == "help" || name == "-h" || name == "--help") {
    out << helpText();
    return kDone;
  }
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    if (args.size() < command.minArgs || args.size() > command.maxArgs) {
      return usageError(err, "wrong number of arguments for " + name);
    }
    if (name == "init") return init(args, force, err);
    if (name == "load") return load(args, err);
    if (name == "dump") return dump(args, out, err);
    if (name == "replay") return replay(args, out, err);
    return show(args, out, err);
  }
  return usageError(err, "unknown command \"" + name + "\"");
}

}  // namespace kesto::vtarget
