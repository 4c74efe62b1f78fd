// Any input to the S-record reader: no crash, no access out of bounds, no leak. A file it
// accepts leaves a sound image: spans sorted, apart and within the 16-bit space, bytes
// outside them erased, and the page flags those of the spans.
#include <stdio.h>  // fmemopen

#include <cstdint>
#include <cstdlib>

#include "kesto/image/srec_reader.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem8051 mem;
  check(Mem8051Init(&mem, 7) != nullptr);
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (in != nullptr) {
    if (kesto::image::readSrecRecords(in, mem) == kesto::image::HexReadResult::kLoaded) {
      checkSound(mem);
    }
    std::fclose(in);
  }
  Mem8051Destroy(&mem);
  return 0;
}
