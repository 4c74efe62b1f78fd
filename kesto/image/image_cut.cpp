#include "kesto/image/image_cut.h"

#include "kesto/image/span_list.h"
#include "platform/kesto_assert.h"

namespace kesto::image {
namespace {

constexpr uint32_t kImageEnd = sizeof(Mem8051::data) - 1;
constexpr uint8_t kErased = 0xFF;

}  // namespace

// A range from the image's start or to its end never splits a span, so neither cut
// needs a node.
void dropBelow(Mem8051& mem, uint32_t from) {
  if (from == 0) return;
  const bool cut = removeRange(mem.spans, {0, from - 1});
  KESTO_ASSERT(cut);
}

void trimErased(Mem8051& mem) {
  uint32_t erasedFrom = 0;  // the first address of the erased tail
  for (const Mem8051Span* s = mem.spans.next; s != nullptr; s = s->next) {
    for (uint32_t a = s->last + 1; a > s->first; --a) {
      if (mem.data[a - 1] != kErased) {
        erasedFrom = a;
        break;
      }
    }
  }
  const bool cut = removeRange(mem.spans, {erasedFrom, kImageEnd});
  KESTO_ASSERT(cut);
}

}  // namespace kesto::image
