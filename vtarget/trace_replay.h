// A port trace (the virtual port's, or tarnelc --trace's from any cable) played into
// a virtual device: its writes at their times, each status read it holds compared with
// what the device answers. What the device took stays in its state file.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "vtarget/port_device.h"

namespace kesto::vtarget {

struct ReplayResult {
  uint64_t accesses = 0;     // the trace's lines played
  uint64_t reads = 0;        // status reads compared
  uint64_t differences = 0;  // status reads whose MISO the device answered otherwise
  std::string first;         // the first difference, "line 12: ..."; empty for none
  std::string error;         // a line that is no trace line; empty when all were
};

// Plays trace into device, its times counted from the device's time startNs.
ReplayResult replayTrace(std::istream& trace, PortDevice& device, uint64_t startNs);

}  // namespace kesto::vtarget
