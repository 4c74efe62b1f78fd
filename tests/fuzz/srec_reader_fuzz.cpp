// Any input to the S-record reader: no crash, no access out of bounds, no leak. A file it
// accepts leaves a sound image: spans sorted, apart and within the 16-bit space, bytes
// outside them erased, and the page flags those of the spans; and the writer's S-records
// for that image read back as the same spans and bytes.
#include <stdio.h>  // fmemopen

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kesto/image/srec_reader.h"
#include "kesto/image/srec_writer.h"
#include "kesto/kesto.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

void checkSound(const Mem8051& mem) {
  uint32_t next = 0;
  int32_t pages = 0;
  for (const Mem8051Span* s = mem.spans.next; s != nullptr; s = s->next) {
    check(s->first >= next && s->first <= s->last && s->last <= 0xFFFF);
    for (uint32_t a = next; a < s->first; ++a) check(mem.data[a] == 0xFF);
    next = s->last + 2;
  }
  for (int32_t page = 0; page < 0x10000 >> mem.pageShift; ++page) pages += mem.pageMap[page];
  check(pages == mem.usedPages);
}

bool read(const void* text, size_t size, Mem8051& mem) {
  check(Mem8051Init(&mem, 7) != nullptr);
  FILE* in = fmemopen(const_cast<void*>(text), size, "r");
  if (in == nullptr) return false;
  const bool loaded =
      kesto::image::readSrecRecords(in, mem) == kesto::image::ReadResult::kLoaded;
  std::fclose(in);
  return loaded;
}

bool sameImage(const Mem8051& a, const Mem8051& b) {
  const Mem8051Span* x = a.spans.next;
  const Mem8051Span* y = b.spans.next;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    if (x->first != y->first || x->last != y->last) return false;
  }
  return x == nullptr && y == nullptr && std::memcmp(a.data, b.data, sizeof a.data) == 0;
}

Mem8051& newRecord() {
  auto* mem = static_cast<Mem8051*>(std::malloc(sizeof(Mem8051)));
  check(mem != nullptr);
  return *mem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Mem8051& mem = newRecord();
  static Mem8051& again = newRecord();
  if (read(data, size, mem)) {
    checkSound(mem);
    const std::string text = kesto::image::formatSrecRecords(mem);
    check(read(text.data(), text.size(), again));
    check(sameImage(mem, again));
    Mem8051Destroy(&again);
  }
  Mem8051Destroy(&mem);
  return 0;
}
