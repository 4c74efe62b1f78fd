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

// The roles the cable drives, in the order they are requested and set together.
constexpr GpioRole kGpioOutputRoles[] = {GpioRole::sck, GpioRole::mosi, GpioRole::reset};
constexpr size_t kGpioOutputs = std::size(kGpioOutputRoles);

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

  // The lines, while held: the three outputs set together in one call of the table, as
  // the parallel port sets them in one write; MISO read in one.
  void setOutputs(bool sck, bool mosi, bool reset);
  bool readData();

 private:
  GpioLines() = default;
  portkit::GpioLine* line(GpioRole role) const { return lines_[static_cast<size_t>(role)]; }
  // The lines found held, or an error; error set when they cannot be.
  bool hold(std::string& error);
  const portkit::GpioCalls* calls_ = nullptr;
  portkit::GpioChip* chip_ = nullptr;
  std::string chipName_;
  std::array<portkit::GpioLine*, kGpioRoles> lines_{};
  std::array<GpioLineFacts, kGpioRoles> facts_{};
  // The outputs in the order of their request, which their setting keeps.
  std::array<portkit::GpioLine*, kGpioOutputs> outputs_{};
  bool outputsHeld_ = false;
  bool inputHeld_ = false;
};

}  // namespace kesto::engine
