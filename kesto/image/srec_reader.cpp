#include "kesto/image/srec_reader.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "kesto/image/span_list.h"
#include "platform/format_text.h"

namespace kesto::image {
namespace {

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
    if (++taken > kMaxImageInput) return false;
    if (c == '\n') return true;
    if (c != '\r') line += static_cast<char>(c);
    // No record is this long: what follows is not S-records.
    if (line.size() > 600) {
      taken = kMaxImageInput + 1;
      return false;
    }
  }
  return !line.empty();
}


}  // namespace

ReadResult readSrecRecords(std::FILE* in, Mem8051& mem, ReadProblem* problem) {
  AddressSet loaded;
  std::string line;
  long taken = 0;
  long number = 0;
  unsigned long records = 0;
  ReadProblem unused;
  ReadProblem& why = problem != nullptr ? *problem : unused;
  const auto refuse = [&](std::string reason, ReadResult result = ReadResult::kNotProper) {
    why.line = number;
    why.reason = std::move(reason);
    return result;
  };
  while (lineOf(in, line, taken)) {
    ++number;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (line.empty()) continue;
    if (line.size() < 4 || line[0] != 'S' || digit(line[1]) < 0 || digit(line[1]) > 9) {
      return refuse("not an S-record (S0 to S9 and hexadecimal digits)");
    }
    const SrecType type = kSrecTypes[digit(line[1])];
    uint8_t bytes[256] = {};
    size_t size = 0;
    if (type.kind == SrecKind::kNone) return refuse("S4 is no record type");
    if (!bytesOf(line.substr(2), bytes, size)) {
      return refuse("the record is not whole pairs of hexadecimal digits");
    }
    // The count covers address, data and checksum; the checksum makes the sum 0xFF.
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < size; ++i) sum += bytes[i];
    if (bytes[0] + 1u != size || size < static_cast<size_t>(type.addressBytes) + 2) {
      return refuse(platform::formatText("its count %02X does not match its %u bytes", bytes[0],
                                static_cast<unsigned>(size - 1)));
    }
    if (((sum + bytes[size - 1]) & 0xFF) != 0xFF) {
      return refuse(platform::formatText("checksum mismatch (%02X != %02X)", ~sum & 0xFF, bytes[size - 1]));
    }
    uint64_t address = 0;
    for (int i = 0; i < type.addressBytes; ++i) address = address * 256 + bytes[1 + i];
    const uint8_t* data = bytes + 1 + type.addressBytes;
    const size_t length = size - 2 - static_cast<size_t>(type.addressBytes);
    switch (type.kind) {
      case SrecKind::kData:
        if (address + length > kFileSpace) {
          return refuse(platform::formatText("data runs past 0xFFFF (from 0x%X)",
                                    static_cast<unsigned>(address)),
                        ReadResult::kPastSixteenBits);
        }
        std::memcpy(mem.data + address, data, length);
        for (size_t i = 0; i < length; ++i) loaded.set(address + i);
        ++records;
        break;
      case SrecKind::kCount: {
        const unsigned long counted = records & (type.addressBytes == 2 ? 0xFFFF : 0xFFFFFF);
        if (length != 0 || address != counted) {
          return refuse(platform::formatText("the count record says %u data records, %u came before it",
                                    static_cast<unsigned>(address),
                                    static_cast<unsigned>(counted)));
        }
        break;
      }
      case SrecKind::kEnd:
        return takeLoaded(mem, loaded);
      default:
        break;
    }
  }
  // srecord's tools leave the end record out when there is no start address: the end
  // of a file that held data records ends it too.
  if (std::ferror(in) || taken > kMaxImageInput) return refuse("the file cannot be read as text");
  if (records == 0) return refuse("no data records and no end record (S7, S8 or S9)");
  return takeLoaded(mem, loaded);
}

}  // namespace kesto::image
