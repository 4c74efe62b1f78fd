// What of an image read from the device a file holds: a binary file from its start
// address on, and with --trim nothing of the erased (0xFF) bytes at the end.
#pragma once

#include <cstdint>

#include "kesto/kesto.h"

namespace kesto::image {

// Takes the addresses below from out of the spans.
void dropBelow(Mem8051& mem, uint32_t from);

// Takes the erased bytes after the last byte that is not 0xFF out of the spans; an image
// whose spans hold only erased bytes is left with none. 0xFF bytes before that last
// byte stay.
void trimErased(Mem8051& mem);

}  // namespace kesto::image
