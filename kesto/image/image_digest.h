// What identifies an image in a log: how many bytes it holds and their CRC-32.
#pragma once

#include <cstdint>

#include "kesto/kesto.h"

namespace kesto::image {

struct ImageDigest {
  uint32_t bytes = 0;  // the bytes of its spans
  uint32_t crc32 = 0;  // of those bytes in address order, as zip computes it
};

ImageDigest digestOf(const Mem8051& image);

}  // namespace kesto::image
