// The gpio cable's four lines on a Linux gpiochip, through the GPIO call table: found
// and checked before any line is touched, then held for a run with the consumer name
// "kesto" (SCK, MOSI and RESET as outputs, MISO as input) and let go at the end, the
// board left as the parallel port leaves it: reset released, SCK and MOSI low.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kesto/engine/cable_choice.h"
#include "portkit/gpio_calls.h"

namespace kesto::engine {

constexpr const char* kGpioConsumer = "kesto";

struct GpioChipFacts {
  std::string name;   // "gpiochip0"
  std::string label;  // "pinctrl-bcm2711"
  unsigned lines = 0;
  std::string problem;  // why it could not be opened; empty when it could
};

// The machine's gpiochips, opened one by one for their labels and line counts; empty,
// with the reason in failure, when libgpiod cannot be loaded.
std::vector<GpioChipFacts> listGpioChips(std::string& failure);

// One of the cable's lines as found on its chip.
struct GpioLineFacts {
  unsigned offset = 0;
  std::string name;      // the line's own name, or ""
  std::string consumer;  // who holds it now, or "" when nobody does
};

class GpioLines {
 public:
  // The chip opened and the lines found: a problem in error (no libgpiod, no such chip,
  // no permission, an offset past the chip's lines, a name no line has, one line for
  // two roles, a line another consumer holds), with nothing requested. When holdLines
  // is false nothing is requested at all: the lines are only looked at.
  static std::unique_ptr<GpioLines> open(const GpioLineChoice& pins, bool holdLines,
                                         std::string& error);
  ~GpioLines();
  GpioLines(const GpioLines&) = delete;
  GpioLines& operator=(const GpioLines&) = delete;

  const std::string& chipName() const { return chipName_; }
  const GpioLineFacts& facts(GpioRole role) const { return facts_[static_cast<size_t>(role)]; }

  // The lines, while held. Each is one call of the table.
  void setClock(bool high);
  void setData(bool high);
  void setReset(bool high);
  bool readData();

 private:
  GpioLines() = default;
  portkit::GpioLine* line(GpioRole role) const { return lines_[static_cast<size_t>(role)]; }
  const portkit::GpioCalls* calls_ = nullptr;
  portkit::GpioChip* chip_ = nullptr;
  std::string chipName_;
  std::array<portkit::GpioLine*, kGpioRoles> lines_{};
  std::array<GpioLineFacts, kGpioRoles> facts_{};
  size_t held_ = 0;  // lines requested, in role order
};

}  // namespace kesto::engine
