// The cable's wiring picture for docs/wiring.md: the PC's 25-pin parallel-port
// connector, the lines the programmer uses with their series resistors, and the
// target's 6-pin programming header with its own supply, all from the link's table
// of lines (kesto/engine/spi_lines.h).
#pragma once

#include "packaging/icon/png_file.h"

namespace kesto::wiring {

icon::Image drawWiring();

}  // namespace kesto::wiring
