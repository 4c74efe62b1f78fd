#include "kesto/image/srec_writer.h"

#include <cstdint>

#include "kesto/image/hex_digits.h"

namespace kesto::image {
namespace {

constexpr uint32_t kBytesPerRecord = 16;

// One record of the type ('0' ... '9') with a 16-bit address: its count covers the
// address, the bytes and the checksum, which makes the sum of them all 0xFF.
void appendRecord(std::string& out, char type, uint32_t address, const uint8_t* bytes,
                  uint32_t count) {
  out += 'S';
  out += type;
  const unsigned length = count + 3;
  appendHexByte(out, length);
  appendHexByte(out, address >> 8);
  appendHexByte(out, address);
  unsigned sum = length + ((address >> 8) & 0xFF) + (address & 0xFF);
  for (uint32_t i = 0; i < count; ++i) {
    appendHexByte(out, bytes[i]);
    sum += bytes[i];
  }
  appendHexByte(out, ~sum & 0xFF);
  out += '\n';
}

}  // namespace

std::string formatSrecRecords(const Mem8051& mem) {
  std::string out;
  appendRecord(out, '0', 0, nullptr, 0);
  // Spans neither overlap nor touch, so 64 KiB hold at most 32768 of them and fewer than
  // 0x10000 records: the count always fits S5's 16 bits.
  uint32_t records = 0;
  for (const Mem8051Span* s = mem.spans.next; s != nullptr; s = s->next) {
    for (uint32_t address = s->first; address <= s->last; address += kBytesPerRecord) {
      const uint32_t left = s->last - address + 1;
      const uint32_t count = left < kBytesPerRecord ? left : kBytesPerRecord;
      appendRecord(out, '1', address, mem.data + address, count);
      ++records;
    }
  }
  appendRecord(out, '5', records, nullptr, 0);
  appendRecord(out, '9', 0, nullptr, 0);
  return out;
}

}  // namespace kesto::image
