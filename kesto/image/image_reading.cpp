#include "kesto/image/image_reading.h"

#include "kesto/image/page_map.h"

namespace kesto::image {

ReadResult takeLoaded(Mem8051& mem, const AddressSet& loaded) {
  if (!buildSpans(mem.spans, loaded)) return ReadResult::kNoMemory;
  for (const Mem8051Span* s = mem.spans.next; s != nullptr; s = s->next) {
    markPages(mem, {s->first, s->last});
  }
  return ReadResult::kLoaded;
}


}  // namespace kesto::image
