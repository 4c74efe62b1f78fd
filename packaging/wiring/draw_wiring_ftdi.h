// The FTDI cable's wiring picture for docs/wiring-ftdi.png: an FT232H breakout's ADBUS
// pins to the target's 6-pin programming header, the level shifter a target powered
// above 3.3 V needs, and the warning that the adapter's pins are 3.3 V, all from the
// cable's table of lines (kesto/engine/ftdi_wiring.h).
#pragma once

#include "packaging/icon/png_file.h"

namespace kesto::wiring {

icon::Image drawFtdiWiring();

}  // namespace kesto::wiring
