// The gpio cable's lines as a bit-bang link drives them (BitBangPins): the same
// sequences, waits, calibration and SPI bound as the parallel port, each step one call
// that sets the three outputs together, as each is one data register write there; so
// calibration times the write that every step makes.
#pragma once

#include <memory>
#include <string>

#include "kesto/engine/bit_bang_pins.h"
#include "kesto/engine/gpio_lines.h"

namespace kesto::engine {

class GpioPins final : public BitBangPins {
 public:
  // The cable's lines found, checked and requested; null with the reason in error.
  static std::unique_ptr<GpioPins> open(const GpioLineChoice& choice, std::string& error);

  std::string claimKey() const override { return key_; }
  void drive(LineStep step, bool mosi) override;
  bool miso() override { return lines_->readData(); }
  // The lines are requested from open() to the end of the object: nothing to take.
  void hold(bool) override {}

 private:
  GpioPins(std::unique_ptr<GpioLines> lines, std::string key)
      : lines_(std::move(lines)), key_(std::move(key)) {}
  std::unique_ptr<GpioLines> lines_;
  std::string key_;
};

}  // namespace kesto::engine
