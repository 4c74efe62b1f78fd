// The gpio cable's wiring picture for docs/wiring-gpio.md: a Raspberry Pi's 40-pin
// header, the level shifter a target above 3.3 V needs, and the target's 6-pin
// programming header, all from the cable's table (kesto/engine/gpio_wiring.h).
#pragma once

#include "packaging/icon/png_file.h"

namespace kesto::wiring {

icon::Image drawGpioWiring();

}  // namespace kesto::wiring
