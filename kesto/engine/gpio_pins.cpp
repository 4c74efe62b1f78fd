#include "kesto/engine/gpio_pins.h"

namespace kesto::engine {

std::unique_ptr<GpioPins> GpioPins::open(const GpioLineChoice& choice, std::string& error) {
  std::unique_ptr<GpioLines> lines = GpioLines::open(choice, true, error);
  if (!lines) return nullptr;
  std::string key = "gpio:" + lines->chipName();
  for (size_t r = 0; r < kGpioRoles; ++r) {
    key += (r == 0 ? ":" : ",") + std::to_string(lines->facts(static_cast<GpioRole>(r)).offset);
  }
  return std::unique_ptr<GpioPins>(new GpioPins(std::move(lines), std::move(key)));
}

void GpioPins::drive(LineStep step, bool mosi) {
  const bool programming = step == LineStep::clockLow || step == LineStep::clockHigh;
  lines_->setOutputs(step == LineStep::clockHigh, programming && mosi, step != LineStep::resetLow);
}

}  // namespace kesto::engine
