// The memory image's exported operations.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "kesto/image/allocation.h"
#include "kesto/image/page_map.h"
#include "kesto/image/span_list.h"
#include "kesto/kesto.h"
#include "platform/kesto_assert.h"

// Other programs read the record's fields directly.
static_assert(offsetof(Mem8051, data) == 0);
static_assert(offsetof(Mem8051, pageShift) == 0x20000);
static_assert(offsetof(Mem8051, pageMap) == 0x20008);
static_assert(offsetof(Mem8051, usedPages) == 0x20010);
static_assert(offsetof(Mem8051, spans) == 0x20018);
static_assert(sizeof(Mem8051::data) == 0x20000);

namespace kesto::image {
namespace {

constexpr uint32_t kImageSize = sizeof(Mem8051::data);
constexpr uint8_t kErased = 0xFF;

// The address as given and the length clipped at the image's end; nothing when the
// clipped length is not positive.
std::optional<Range> normalise(uint16_t address, int32_t length) {
  const int32_t room = static_cast<int32_t>(kImageSize - address);
  const int32_t n = length < room ? length : room;
  if (n <= 0) return std::nullopt;
  return Range{address, address + static_cast<uint32_t>(n) - 1};
}

}  // namespace
}  // namespace kesto::image

using kesto::image::Range;

extern "C" KESTO_API Mem8051* Mem8051Init(Mem8051* mem, int32_t pageShift) {
  KESTO_ASSERT(mem);
  KESTO_ASSERT(pageShift >= 0 && pageShift <= 16);
  std::memset(mem->data, kesto::image::kErased, sizeof mem->data);
  mem->pageShift = pageShift;
  mem->usedPages = 0;
  mem->spans = Mem8051Span{0, 0, nullptr};
  const size_t pages = size_t{1} << (16 - pageShift);
  mem->pageMap = static_cast<int32_t*>(kesto::image::allocateZeroed(pages, sizeof(int32_t)));
  return mem->pageMap != nullptr ? mem : nullptr;
}

extern "C" KESTO_API Mem8051* Mem8051AddSpan(Mem8051* mem, uint16_t address, int32_t length) {
  KESTO_ASSERT(mem);
  const std::optional<Range> range = kesto::image::normalise(address, length);
  if (!range) return mem;
  return kesto::image::addRange(mem->spans, *range) ? mem : nullptr;
}

extern "C" KESTO_API Mem8051* Mem8051DeleteSpan(Mem8051* mem, uint16_t address, int32_t length) {
  KESTO_ASSERT(mem);
  const std::optional<Range> range = kesto::image::normalise(address, length);
  if (!range) return mem;
  return kesto::image::removeRange(mem->spans, *range) ? mem : nullptr;
}

extern "C" KESTO_API void Mem8051Destroy(Mem8051* mem) {
  if (mem == nullptr) return;
  std::free(mem->pageMap);
  mem->pageMap = nullptr;
  mem->usedPages = 0;
  std::memset(mem->data, kesto::image::kErased, sizeof mem->data);
  kesto::image::clearSpans(mem->spans);
}

extern "C" KESTO_API Mem8051* kestoWriteTo8051Mem(Mem8051* mem, const uint8_t* buffer,
                                                  uint16_t address, int32_t length) {
  KESTO_ASSERT(mem);
  KESTO_ASSERT(buffer);
  const std::optional<Range> range = kesto::image::normalise(address, length);
  if (!range) return mem;
  // The span first: when its node cannot be had, the image stays as it was.
  if (!kesto::image::addRange(mem->spans, *range)) return nullptr;
  std::memmove(mem->data + range->first, buffer, range->last - range->first + 1);
  kesto::image::markPages(*mem, *range);
  return mem;
}

extern "C" KESTO_API uint8_t* kestoReadFrom8051Mem(Mem8051* mem, uint8_t* buffer, uint16_t address,
                                                   int32_t length) {
  KESTO_ASSERT(mem);
  KESTO_ASSERT(buffer);
  const std::optional<Range> range = kesto::image::normalise(address, length);
  if (range) std::memmove(buffer, mem->data + range->first, range->last - range->first + 1);
  return buffer;
}
