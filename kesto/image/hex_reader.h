// Reading Intel HEX files (16-bit addresses) into a memory image.
#pragma once

#include <cstdio>

#include "kesto/kesto.h"

namespace kesto::image {

enum class HexReadResult { kLoaded, kNotProper, kNoMemory };

// Text the reader passed over between records (a damaged start code drops a record
// that way): how many characters other than white space, from which line on.
struct HexSkipped {
  long characters = 0;
  long line = 0;  // of the first one; 0 when none
};

// A file that reaches no end record within this many characters is not a HEX file
// (a 32 KiB device's image takes well under a megabyte); it bounds endless input.
inline constexpr long kMaxHexInput = 64L << 20;

// Reads records from in into a newly initialised image until the end record. Unless
// the result is kLoaded the image holds part of the file and must be thrown away.
// What it skipped is counted in skipped, when given.
HexReadResult readHexRecords(std::FILE* in, Mem8051& mem, HexSkipped* skipped = nullptr);

}  // namespace kesto::image
