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

struct StuckBits {
  uint16_t address;
  uint8_t mask;  // bits that stay 1 when programmed
};

constexpr uint64_t kDefaultNoiseSeed = 1;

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
};

// Longest latency and jitter of a register access, in nanoseconds.
constexpr uint64_t kMaxLatencyNs = 1'000'000;

// Fills options from text; false, with the offending option named in error, when any
// part of it is not understood or out of range. An empty text gives the defaults.
bool parseOptions(std::string_view text, Options& options, std::string& error);

}  // namespace kesto::vtarget
