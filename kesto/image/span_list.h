// The image's span list: sorted, neither overlapping nor touching, one heap node per
// span after the head node held in the record.
#pragma once

#include <cstdint>

#include "kesto/kesto.h"

namespace kesto::image {

// An inclusive address range inside 0 ... 0x1FFFF.
struct Range {
  uint32_t first;
  uint32_t last;
};

// Adds the range, absorbing every span it overlaps or touches. False, with the list
// unchanged, when a node cannot be allocated.
bool addRange(Mem8051Span& head, Range range);

// Removes the range, trimming spans at its ends and splitting one that reaches past
// both. False, with the list unchanged, when the split's node cannot be allocated.
bool removeRange(Mem8051Span& head, Range range);

// Frees every node but the head; the list is then empty.
void clearSpans(Mem8051Span& head);

}  // namespace kesto::image
