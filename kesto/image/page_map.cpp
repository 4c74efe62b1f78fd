#include "kesto/image/page_map.h"

namespace kesto::image {
namespace {

constexpr uint32_t kLastMappedAddress = 0xFFFF;  // the page map covers the 16-bit space

}  // namespace

void markPages(Mem8051& mem, Range range) {
  if (range.first > kLastMappedAddress) return;
  const uint32_t last = range.last < kLastMappedAddress ? range.last : kLastMappedAddress;
  for (uint32_t page = range.first >> mem.pageShift; page <= last >> mem.pageShift; ++page) {
    if (mem.pageMap[page] == 0) {
      mem.pageMap[page] = 1;
      ++mem.usedPages;
    }
  }
}

}  // namespace kesto::image
