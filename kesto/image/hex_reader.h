// Reading Intel HEX files (16-bit addresses) into a memory image.
#pragma once

#include <cstdio>

#include "kesto/kesto.h"

namespace kesto::image {

enum class HexReadResult { kLoaded, kNotProper, kNoMemory };

// A file that reaches no end record within this many characters is not a HEX file
// (a 32 KiB device's image takes well under a megabyte); it bounds endless input.
inline constexpr long kMaxHexInput = 64L << 20;

// Reads records from in into a newly initialised image until the end record. Unless
// the result is kLoaded the image holds part of the file and must be thrown away.
HexReadResult readHexRecords(std::FILE* in, Mem8051& mem);

}  // namespace kesto::image
