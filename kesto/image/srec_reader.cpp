#include "kesto/image/srec_reader.h"

#include <cctype>
#include <cstring>
#include <string>

#include "kesto/image/page_map.h"
#include "kesto/image/span_list.h"

namespace kesto::image {
namespace {

constexpr uint64_t kImageSize = 0x10000;  // the 16-bit space an image file may fill

// Each record type: how many address bytes it has and what it is.
enum class SrecKind { kHeader, kData, kCount, kEnd, kNone };
struct SrecType {
  int addressBytes;
  SrecKind kind;
};
constexpr SrecType kSrecTypes[10] = {
    {2, SrecKind::kHeader}, {2, SrecKind::kData}, {3, SrecKind::kData}, {4, SrecKind::kData},
    {0, SrecKind::kNone},   {2, SrecKind::kCount}, {3, SrecKind::kCount}, {4, SrecKind::kEnd},
    {3, SrecKind::kEnd},    {2, SrecKind::kEnd},
};

int digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = std::tolower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The bytes of one record's hexadecimal text (count, address, data, checksum); false
// when the text is not whole pairs of digits.
bool bytesOf(const std::string& text, uint8_t* bytes, size_t& count) {
  if (text.size() % 2 != 0 || text.size() / 2 > 256) return false;
  count = text.size() / 2;
  for (size_t i = 0; i < count; ++i) {
    const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

// One line of in without its line break; false at the end, or when it is too long to
// be a record.
bool lineOf(std::FILE* in, std::string& line, long& taken) {
  line.clear();
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
    if (++taken > kMaxHexInput) return false;
    if (c == '\n') return true;
    if (c != '\r') line += static_cast<char>(c);
    // No record is this long: what follows is not S-records.
    if (line.size() > 600) {
      taken = kMaxHexInput + 1;
      return false;
    }
  }
  return !line.empty();
}

HexReadResult finish(Mem8051& mem, const AddressSet& loaded) {
  if (!buildSpans(mem.spans, loaded)) return HexReadResult::kNoMemory;
  for (const Mem8051Span* s = mem.spans.next; s != nullptr; s = s->next) {
    markPages(mem, {s->first, s->last});
  }
  return HexReadResult::kLoaded;
}

}  // namespace

HexReadResult readSrecRecords(std::FILE* in, Mem8051& mem) {
  AddressSet loaded;
  std::string line;
  long taken = 0;
  unsigned long records = 0;
  while (lineOf(in, line, taken)) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (line.empty()) continue;
    if (line.size() < 4 || line[0] != 'S' || digit(line[1]) < 0 || digit(line[1]) > 9) {
      return HexReadResult::kNotProper;
    }
    const SrecType type = kSrecTypes[digit(line[1])];
    uint8_t bytes[256];
    size_t size = 0;
    if (type.kind == SrecKind::kNone || !bytesOf(line.substr(2), bytes, size)) {
      return HexReadResult::kNotProper;
    }
    // The count covers address, data and checksum; the checksum makes the sum 0xFF.
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i) sum += bytes[i];
    if (bytes[0] + 1u != size || size < static_cast<size_t>(type.addressBytes) + 2 ||
        (sum & 0xFF) != 0xFF) {
      return HexReadResult::kNotProper;
    }
    uint64_t address = 0;
    for (int i = 0; i < type.addressBytes; ++i) address = address * 256 + bytes[1 + i];
    const uint8_t* data = bytes + 1 + type.addressBytes;
    const size_t length = size - 2 - static_cast<size_t>(type.addressBytes);
    switch (type.kind) {
      case SrecKind::kData:
        if (address + length > kImageSize) return HexReadResult::kNotProper;
        std::memcpy(mem.data + address, data, length);
        for (size_t i = 0; i < length; ++i) loaded.set(address + i);
        ++records;
        break;
      case SrecKind::kCount:
        if (length != 0 || address != (records & (type.addressBytes == 2 ? 0xFFFF : 0xFFFFFF))) {
          return HexReadResult::kNotProper;
        }
        break;
      case SrecKind::kEnd:
        return finish(mem, loaded);
      default:
        break;
    }
  }
  // srecord's tools leave the end record out when there is no start address: the end
  // of a file that held data records ends it too.
  if (records == 0 || std::ferror(in) || taken > kMaxHexInput) return HexReadResult::kNotProper;
  return finish(mem, loaded);
}

HexReadResult readBinary(std::FILE* in, Mem8051& mem, uint32_t offset) {
  AddressSet loaded;
  uint64_t address = offset;
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
    if (address >= kImageSize) return HexReadResult::kNotProper;
    mem.data[address] = static_cast<uint8_t>(c);
    loaded.set(address++);
  }
  if (std::ferror(in)) return HexReadResult::kNotProper;
  return finish(mem, loaded);
}

}  // namespace kesto::image
