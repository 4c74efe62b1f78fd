// The image's span list: sorted, neither overlapping nor touching, one heap node per
// span after the head node held in the record.
#pragma once

#include <bitset>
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

// One flag per address of the image.
using AddressSet = std::bitset<sizeof(Mem8051::data)>;

// Appends a span for each run of flagged addresses, lowest first, in one pass; head
// must have no spans yet. False, with the list empty again, when a node cannot be
// allocated.
bool buildSpans(Mem8051Span& head, const AddressSet& addresses);

// Frees every node but the head; the list is then empty.
void clearSpans(Mem8051Span& head);

}  // namespace kesto::image
