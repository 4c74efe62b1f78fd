// Any input to the HEX reader: no crash, no access out of bounds, no leak. A file it
// accepts leaves a sound image, and the writer's text for that image reads back the same.
#include <stdio.h>  // fmemopen

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kesto/image/hex_reader.h"
#include "kesto/image/hex_writer.h"
#include "kesto/kesto.h"

namespace {

using kesto::image::ReadResult;

constexpr uint32_t kImageEnd = 0x1FFFF;

void check(bool holds) {
  if (!holds) std::abort();
}

Mem8051& newRecord() {
  auto* mem = static_cast<Mem8051*>(std::malloc(sizeof(Mem8051)));
  check(mem != nullptr);
  return *mem;
}

ReadResult read(const void* text, size_t size, Mem8051& mem, int32_t pageShift) {
  check(Mem8051Init(&mem, pageShift) != nullptr);
  FILE* in = fmemopen(const_cast<void*>(text), size, "r");
  check(in != nullptr);
  const ReadResult result = kesto::image::readHexRecords(in, mem);
  std::fclose(in);
  return result;
}

// Spans sorted, apart and inside the image; bytes outside them erased; usedPages right.
void checkSound(const Mem8051& mem) {
  uint32_t erasedFrom = 0;
  const Mem8051Span* previous = nullptr;
  for (const Mem8051Span* s = mem.spans.next; s != nullptr; previous = s, s = s->next) {
    check(s->first <= s->last && s->last <= kImageEnd);
    check(previous == nullptr || previous->last + 1 < s->first);
    for (uint32_t a = erasedFrom; a < s->first; ++a) check(mem.data[a] == 0xFF);
    erasedFrom = s->last + 1;
  }
  for (uint32_t a = erasedFrom; a <= kImageEnd; ++a) check(mem.data[a] == 0xFF);
  int32_t flagged = 0;
  for (int32_t page = 0; page < (1 << (16 - mem.pageShift)); ++page) {
    check(mem.pageMap[page] == 0 || mem.pageMap[page] == 1);
    flagged += mem.pageMap[page];
  }
  check(flagged == mem.usedPages);
}

bool sameImage(const Mem8051& a, const Mem8051& b) {
  const Mem8051Span* x = a.spans.next;
  const Mem8051Span* y = b.spans.next;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    if (x->first != y->first || x->last != y->last) return false;
  }
  const size_t flags = size_t{1} << (16 - a.pageShift);
  return x == nullptr && y == nullptr && a.usedPages == b.usedPages &&
         std::memcmp(a.data, b.data, sizeof a.data) == 0 &&
         std::memcmp(a.pageMap, b.pageMap, flags * sizeof(int32_t)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Mem8051& loaded = newRecord();
  static Mem8051& again = newRecord();
  if (size == 0) return 0;  // a memory stream needs at least one byte
  // Every page shift gets its turn without taking bytes from the file.
  const auto pageShift = static_cast<int32_t>(size % 17);
  if (read(data, size, loaded, pageShift) == ReadResult::kLoaded) {
    checkSound(loaded);
    if (kesto::image::spansFitSixteenBits(loaded)) {
      const std::string text = kesto::image::formatHexRecords(loaded);
      check(read(text.data(), text.size(), again, pageShift) == ReadResult::kLoaded);
      check(sameImage(loaded, again));
      Mem8051Destroy(&again);
    }
  }
  Mem8051Destroy(&loaded);
  return 0;
}
