// Reading Intel HEX files (16-bit addresses) into a memory image.
#pragma once

#include <cstdio>

#include "kesto/kesto.h"

namespace kesto::image {

enum class HexReadResult { kLoaded, kNotProper, kNoMemory };

// Reads records from in into an initialised image until the end record. Unless the
// result is kLoaded the image holds part of the file and must be thrown away.
HexReadResult readHexRecords(std::FILE* in, Mem8051& mem);

}  // namespace kesto::image
