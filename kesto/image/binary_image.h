// Raw binary image files: the bytes as they stand, placed from an offset.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "kesto/image/image_reading.h"
#include "kesto/kesto.h"

namespace kesto::image {

// Reads the whole of in as bytes placed from offset on; kPastSixteenBits when they
// would run past the image file's 64 KiB.
ReadResult readBinary(std::FILE* in, Mem8051& mem, uint32_t offset);

// The bytes of a binary file: from address from to the end of the last span, 0xFF where
// no span is; empty when no span reaches from.
std::string formatBinary(const Mem8051& mem, uint32_t from);

}  // namespace kesto::image
