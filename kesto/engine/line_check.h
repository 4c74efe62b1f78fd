// The doctor's check of the cable and the device: reset, programming enable, and which
// picture the answers fit.
#pragma once

#include <cstdint>

#include "kesto/engine/link.h"

namespace kesto::engine {

enum class LinePicture {
  ready,     // the echo at the first attempt, and again at the next enable
  shifted,   // the same only after extra clock pulses: the device started out of step
  misoHigh,  // every answer all ones: no device answers (no power, cable not on the target)
  misoLow,   // every answer all zeros: MISO held low (shorted, or no cable)
  garbled,   // answers that change but never carry the echo twice in a row
};

struct LineCheck {
  LinePicture picture;
  int extraPulses;       // before the echo; the attempts made when there was none
  uint32_t firstAnswer;  // the answer to the first programming enable
};

// Resets the device on the port at portBase, makes the enable attempts at a slow SPI
// clock that suits every device clock, and releases it. The caller holds the port.
LineCheck checkLines(int portBase);
// The same on any cable's link, which the caller holds.
LineCheck checkLines(Link& link);

}  // namespace kesto::engine
