// Reading Motorola S-record files (S1/S2/S3 data, S9/S8/S7 end) into a memory image.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kesto/image/image_reading.h"
#include "kesto/kesto.h"

namespace kesto::image {

// Reads S-records from in into a newly initialised image until an end record (S7, S8 or
// S9) or, after data records, the end of the file (srecord writes no end record without
// a start address). S0 headers and S5/S6 counts are checked and passed over; every record's
// checksum must hold. Data at or beyond the image's 64 KiB is not proper; data above the
// flash is left for the caller's check, as with HEX. Unless kLoaded, throw the image away.
// Why a file is not taken is told in problem, when given.
ReadResult readSrecRecords(std::FILE* in, Mem8051& mem, ReadProblem* problem = nullptr);

}  // namespace kesto::image
