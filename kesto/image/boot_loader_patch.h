// Adapting an image that carries the QM4870's serial boot loader to the device clock
// before it is programmed.
#pragma once

#include <cstdint>
#include <optional>

#include "kesto/kesto.h"

namespace kesto::image {

// What the loader is given for a clock: the baud rate it will run at, the 8-bit timer
// reload value for that rate and the clock byte.
struct BootLoaderTiming {
  int32_t baudRate;
  uint8_t reloadByte;
  uint8_t clockByte;
};

// The timing for a clock of 3 ... 24 MHz; nothing for any other clock.
std::optional<BootLoaderTiming> bootLoaderTiming(float clockMHz);

// When the image carries the boot-loader id "QM4870_BOOT 1.0" (either case, followed
// by a zero byte) at address 107: stores the reload byte at 57 and the clock byte at 58
// and overwrites the start of the id, so a second patch finds none. An image without
// the id, or a clock outside 3 ... 24 MHz, is left exactly as it was. False only when
// memory for the span list ran out part way: the image is then unfit to program.
[[nodiscard]] bool PatchBootLoaderClock(Mem8051* mem, float clockMHz);

}  // namespace kesto::image
