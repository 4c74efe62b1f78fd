// A board's own number written into its copy of the image before programming: where it
// goes, in which form, and the bytes it becomes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kesto/kesto.h"

namespace kesto::image {

struct SerialPlace {
  int format = KESTO_SERIAL_NONE;  // KESTO_SERIAL_*
  uint32_t address = 0;
  uint32_t length = 0;  // bytes
};

// Why the place cannot hold a number in a flash of flashSize bytes, or empty when it can.
std::string placeProblem(const SerialPlace& place, uint32_t flashSize);

// The bytes of number at the place, or nothing when it does not fit in them. The place
// must be one placeProblem accepts.
std::optional<std::vector<uint8_t>> serialBytes(uint64_t number, const SerialPlace& place);

// True when the image holds data in any byte of the place.
bool holdsDataAt(const Mem8051& image, const SerialPlace& place);

// Copies the spans of from, at most 16-bit addresses, into the empty image into; false
// when memory for a span runs out.
bool copyImage(const Mem8051& from, Mem8051& into);

}  // namespace kesto::image
