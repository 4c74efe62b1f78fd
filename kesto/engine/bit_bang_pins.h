// The lines of a bit-bang cable as its link drives them: each step of the interface's
// sequences is one state of RESET, SCK and MOSI. A cable names its own lines' levels
// for each step; the parallel port also sets its unwired data bits by them, so that
// each step is one data register value there.
#pragma once

#include <cstdint>
#include <string>

#include "kesto/engine/spi_lines.h"

namespace kesto::engine {

enum class LineStep : uint8_t {
  idle,       // no session: reset high, SCK low
  sequence,   // around the reset pulse: reset high, SCK low
  resetLow,   // the reset pulse
  clockLow,   // programming: SCK low, MOSI as given
  clockHigh,  // programming: SCK high, MOSI as given
};

class BitBangPins {
 public:
  virtual ~BitBangPins() = default;
  // What a session claims while it uses these lines (see Link::claimKey).
  virtual std::string claimKey() const = 0;
  // The fastest SPI clock the cable can carry, in Hz; 0 when only the bound limits it.
  virtual uint32_t maxSpiHz() const { return 0; }
  // The lines as the step has them; mosi counts for clockLow and clockHigh only.
  virtual void drive(LineStep step, bool mosi) = 0;
  // The level of MISO.
  virtual bool miso() = 0;
  // MISO sampled as the parallel port's status register shows it: on the port the
  // register itself, on other lines MISO at its bit of it and the other bits 0. What a
  // trace of the lines records.
  virtual uint8_t status() { return miso() ? kMiso : 0; }
  // The lines taken for a session (true) or let go after it (false).
  virtual void hold(bool held) = 0;
};

}  // namespace kesto::engine
