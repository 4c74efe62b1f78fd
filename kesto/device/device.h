// The one description of the devices this programmer drives: the QM4870's memory,
// waits, lock bits, clock range and SPI bound, and the device kinds its signature byte
// names. The engine, the run's checks, the dialog's lists and the programs take their
// facts from here (the virtual target keeps a copy of its own, on purpose).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kesto/kesto.h"

namespace kesto::device {

struct Device {
  const char* name;
  int pageShift;          // log2 of the flash page
  int pageCount;          // pages of program memory
  uint32_t pageWaitUs;    // after a page write
  uint32_t eraseSleepMs;  // after the chip erase
  uint32_t lockSleepMs;   // after the lock bits are written
  float minClockMHz;      // the device clocks it runs at
  float maxClockMHz;
  uint32_t maxSpiHz;  // the SPI clock bound the programs run at
  // The protection list by write-protect size index k (lock flags bits 1..3): none,
  // the upper 256 << k bytes, all memory.
  std::array<const char*, 8> protectionItems;

  constexpr int pageSize() const { return 1 << pageShift; }
  constexpr uint32_t flashSize() const {
    return static_cast<uint32_t>(pageSize()) * static_cast<uint32_t>(pageCount);
  }
};

inline constexpr Device kQM4870 = {
    "Vantrel QM4870",
    KESTO_PAGE_SHIFT,
    256,
    5500,
    500,
    20,
    KESTO_MIN_CLOCK_MHZ,
    KESTO_MAX_CLOCK_MHZ,
    KESTO_MAX_SPI_HZ,
    {"All Memory Unlocked", "Lock Upper 512 Bytes", "Lock Upper 1024 Bytes",
     "Lock Upper 2048 Bytes", "Lock Upper 4096 Bytes", "Lock Upper 8192 Bytes",
     "Lock Upper 16384 Bytes", "All Memory Locked"},
};
static_assert(kQM4870.flashSize() == KESTO_FLASH_SIZE);

// The signature byte: the device kind in bits 7..2, the revision in bits 1..0.
bool isKnownKind(uint8_t signature);

// The device's name with its revision ("Vantrel QM4870 (Rev 1)"), into buffer.
void formatDeviceName(uint8_t signature, char* buffer, size_t size);

}  // namespace kesto::device
