// The device's settings and faults, from a comma-separated option text such as
// "desync=3,stuck=0x100:0x01,strict".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vtarget/device_facts.h"
#include "vtarget/port_device.h"

namespace kesto::vtarget {

// How the virtual gpiochip (the gpio cable's) answers being opened.
enum class GpioChipState : uint8_t {
  present,
  missing,  // no such chip
  busy,     // the chip's device file is held
  denied,   // this user may not open the chip's device file
};

// A line of the virtual gpiochip and a text for it: its name, or who holds it.
struct GpioLineText {
  unsigned offset;
  std::string text;
};

struct StuckBits {
  uint16_t address;
  uint8_t mask;  // bits that stay 1 when programmed
};

constexpr uint64_t kDefaultNoiseSeed = 1;

// A virtual USB adapter in front of the device: what each transfer costs and how much
// it carries, and its faults.
struct UsbAdapterOptions {
  uint64_t roundTripNs = 0;      // an OUT and an IN transfer together
  uint32_t transferBytes = 4096;  // the most one transfer carries
  // After this many transfers the adapter is gone, as one pulled from its socket.
  std::optional<uint64_t> unplugAfter;
  bool held = false;  // claimed by another process's driver
  // A cable without pull-downs on SCK and MOSI: let go, they float high.
  bool noPullDowns = false;
};
constexpr uint64_t kMaxRoundTripNs = 100'000'000;

struct Options {
  bool absent = false;                 // no device on the port
  bool strict = false;                 // violations make wrong bits
  std::optional<uint8_t> signature;    // replaces the state file's signature
  double clockMhz = kDefaultClockMhz;  // the device's own clock
  unsigned desync = 0;                 // bits out of step after each reset, 0..31
  std::vector<StuckBits> stuck;
  double noise = 0.0;  // probability that a MISO bit flips
  uint64_t seed = kDefaultNoiseSeed;
  // After this many instructions the device answers no more, as one that lost power.
  std::optional<uint64_t> stopAfter;
  // MISO held at this level whatever the device does: a line shorted to ground or to
  // the supply, or a status input with nothing driving it.
  std::optional<bool> misoStuck;
  AccessLatency latency;  // each register access of the port waits this long
  // A board that comes and goes: the device answers only while this file exists. Empty
  // for a device that is always there.
  std::string plugFile;
  // The virtual gpiochip: what each call on this board's lines costs (a line write or
  // read, as a slow expander or a busy kernel makes it), how the chip answers being
  // opened, lines another consumer holds, and line names in place of "GPIOn".
  uint64_t gpioLatencyNs = 0;
  GpioChipState gpioChip = GpioChipState::present;
  std::vector<GpioLineText> gpioUsed;
  std::vector<GpioLineText> gpioNames;
  // The USB adapter a cable of that kind reaches the device through.
  UsbAdapterOptions usb;
};

// Lines of the virtual gpiochip.
constexpr unsigned kGpioLines = 54;

// How often the plug file is looked at while the port is driven: a board put on or
// taken off is seen at the first register access this long after the last look, so
// within one of the host's conversations and without a file system call per bit.
constexpr uint64_t kPlugLookNs = 10'000'000;

// Longest latency and jitter of a register access, in nanoseconds.
constexpr uint64_t kMaxLatencyNs = 1'000'000;

// Fills options from text; false, with the offending option named in error, when any
// part of it is not understood or out of range. An empty text gives the defaults.
bool parseOptions(std::string_view text, Options& options, std::string& error);

// The faults of one board put on a port with a plug file, from the file's text:
// stuck=ADDR:MASK items, one a line or comma-separated, white space around them and
// blank lines left out; nothing
// for a board without faults. False, with the offending item named in error, for anything
// else.
bool parseBoardFaults(std::string_view text, std::vector<StuckBits>& stuck, std::string& error);

}  // namespace kesto::vtarget
