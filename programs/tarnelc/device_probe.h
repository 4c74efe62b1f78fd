// Whether a device answers on a cable, asked without a word on the console: the run's
// device information query in one transaction, on a sink that keeps what it is told to
// itself.
#pragma once

#include <string>

#include "kesto/kesto.h"

namespace tarnelc {

enum class Presence { kAnswers, kSilent, kNoPort };

struct Probe {
  Presence presence;
  std::string problem;  // for kNoPort: why, as "caption: text"
  // For kAnswers: what the device answered, for the board's run to take in place of a
  // query of its own (its texts are not kept).
  KestoDeviceReport report{};
};

// Needs the library started. Any device that answers counts, of a known kind or not.
Probe probeDevice(const std::string& cable, float clockMHz);

}  // namespace tarnelc
