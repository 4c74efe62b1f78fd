// Reading Intel HEX files (16-bit addresses) into a memory image.
#pragma once

#include <cstdio>

#include "kesto/image/image_reading.h"
#include "kesto/kesto.h"

namespace kesto::image {

// Reads records from in into a newly initialised image until the end record. Unless
// the result is kLoaded the image holds part of the file and must be thrown away.
// What it skipped is counted in skipped, and why a file is not taken is told in problem,
// when given. Records 02 and 04 set the base added to the addresses of the data records
// after them; data they put past 0xFFFF is not taken ("past 0xFFFF" in its reason).
ReadResult readHexRecords(std::FILE* in, Mem8051& mem, SkippedText* skipped = nullptr,
                          ReadProblem* problem = nullptr);

}  // namespace kesto::image
