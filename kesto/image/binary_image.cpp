#include "kesto/image/binary_image.h"

#include <cstring>

#include "kesto/image/span_list.h"

namespace kesto::image {

ReadResult readBinary(std::FILE* in, Mem8051& mem, uint32_t offset) {
  AddressSet loaded;
  uint64_t address = offset;
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
    if (address >= kFileSpace) return ReadResult::kPastSixteenBits;
    mem.data[address] = static_cast<uint8_t>(c);
    loaded.set(address++);
  }
  if (std::ferror(in)) return ReadResult::kNotProper;
  return takeLoaded(mem, loaded);
}

std::string formatBinary(const Mem8051& mem, uint32_t from) {
  const Mem8051Span* last = mem.spans.next;
  while (last != nullptr && last->next != nullptr) last = last->next;
  if (last == nullptr || last->last < from) return {};
  std::string out(last->last - from + 1, '\xFF');
  for (const Mem8051Span* s = mem.spans.next; s != nullptr; s = s->next) {
    if (s->last < from) continue;
    const uint32_t first = s->first < from ? from : s->first;
    std::memcpy(out.data() + (first - from), mem.data + first, s->last - first + 1);
  }
  return out;
}

}  // namespace kesto::image
