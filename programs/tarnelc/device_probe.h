// Whether a device answers on a cable, asked without a word on the console: the run's
// device information query on a sink that keeps what it is told to itself.
#pragma once

#include <string>

namespace tarnelc {

enum class Presence { kAnswers, kSilent, kNoPort };

struct Probe {
  Presence presence;
  std::string problem;  // for kNoPort: why, as "caption: text"
};

// Needs the library started. Any device that answers counts, of a known kind or not.
Probe probeDevice(const std::string& cable, float clockMHz);

}  // namespace tarnelc
