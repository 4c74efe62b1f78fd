#include "kesto/image/hex_writer.h"

#include "kesto/image/hex_digits.h"

namespace kesto::image {
namespace {

constexpr uint32_t kMaxRecordAddress = 0xFFFF;
constexpr uint32_t kBytesPerRecord = 16;
constexpr char kEndRecord[] = ":00000001FF\n";
// A record line: start code, count, address, type, the bytes, checksum, line end.
constexpr size_t kRecordOverhead = 1 + 2 + 4 + 2 + 2 + 1;

void appendRecord(std::string& out, const uint8_t* bytes, uint32_t address, uint32_t count) {
  out += ':';
  appendHexByte(out, count);
  appendHexByte(out, address >> 8);
  appendHexByte(out, address);
  appendHexByte(out, 0x00);
  unsigned sum = count + ((address >> 8) & 0xFF) + (address & 0xFF);
  for (uint32_t i = 0; i < count; ++i) {
    appendHexByte(out, bytes[i]);
    sum += bytes[i];
  }
  appendHexByte(out, (0x100 - (sum & 0xFF)) & 0xFF);
  out += '\n';
}

}  // namespace

bool spansFitSixteenBits(const Mem8051& mem) {
  for (const Mem8051Span* s = mem.spans.next; s != nullptr; s = s->next) {
    if (s->last > kMaxRecordAddress) return false;
  }
  return true;
}

std::string formatHexRecords(const Mem8051& mem) {
  size_t length = sizeof kEndRecord;
  for (const Mem8051Span* s = mem.spans.next; s != nullptr; s = s->next) {
    const size_t bytes = s->last - s->first + 1;
    length += 2 * bytes + kRecordOverhead * (bytes / kBytesPerRecord + 1);
  }
  std::string out;
  out.reserve(length);
  for (const Mem8051Span* s = mem.spans.next; s != nullptr; s = s->next) {
    for (uint32_t address = s->first; address <= s->last; address += kBytesPerRecord) {
      const uint32_t left = s->last - address + 1;
      const uint32_t count = left < kBytesPerRecord ? left : kBytesPerRecord;
      appendRecord(out, mem.data + address, address, count);
    }
  }
  out += kEndRecord;
  return out;
}

}  // namespace kesto::image
