// The image's page map: one used flag per page of the 16-bit space.
#pragma once

#include "kesto/image/span_list.h"
#include "kesto/kesto.h"

namespace kesto::image {

// Flags the pages the range touches; bytes above 0xFFFF have no page flag.
void markPages(Mem8051& mem, Range range);

}  // namespace kesto::image
