#include "kesto/image/serial_number.h"

#include <cstdio>
#include <iterator>

namespace kesto::image {
namespace {

struct FormatFacts {
  int format;
  const char* name;
  uint32_t longest;  // bytes that still hold every 64-bit number's digits or bits
  unsigned base;     // of the digits; 0 for binary
  bool bigEndian;
};

constexpr FormatFacts kFormats[] = {
    {KESTO_SERIAL_LE, "le", 8, 0, false},
    {KESTO_SERIAL_BE, "be", 8, 0, true},
    {KESTO_SERIAL_ASCII, "ascii", 20, 10, false},
    {KESTO_SERIAL_HEX, "hex", 16, 16, false},
};

const FormatFacts* factsOf(int format) {
  for (const FormatFacts& facts : kFormats) {
    if (facts.format == format) return &facts;
  }
  return nullptr;
}

}  // namespace

std::string placeProblem(const SerialPlace& place, uint32_t flashSize) {
  const FormatFacts* facts = factsOf(place.format);
  if (facts == nullptr) return "the serial number's format is unknown";
  char text[160];
  if (place.length < 1 || place.length > facts->longest) {
    std::snprintf(text, sizeof text, "a serial number as %s takes 1 to %u bytes", facts->name,
                  facts->longest);
    return text;
  }
  if (place.address >= flashSize || place.length > flashSize - place.address) {
    std::snprintf(text, sizeof text,
                  "the serial number's %u bytes at 0x%04X do not lie in the flash (0x0000 to "
                  "0x%04X)",
                  place.length, place.address, flashSize - 1);
    return text;
  }
  return {};
}

std::optional<std::vector<uint8_t>> serialBytes(uint64_t number, const SerialPlace& place) {
  const FormatFacts& facts = *factsOf(place.format);
  std::vector<uint8_t> bytes(place.length, 0);
  uint64_t rest = number;
  // Least significant first, from the place's end unless little-endian binary.
  for (uint32_t i = 0; i < place.length; ++i) {
    const uint32_t at = facts.base == 0 && !facts.bigEndian ? i : place.length - 1 - i;
    if (facts.base == 0) {
      bytes[at] = static_cast<uint8_t>(rest & 0xFF);
      rest >>= 8;
    } else {
      bytes[at] = static_cast<uint8_t>("0123456789ABCDEF"[rest % facts.base]);
      rest /= facts.base;
    }
  }
  if (rest != 0) return std::nullopt;
  return bytes;
}

bool holdsDataAt(const Mem8051& image, const SerialPlace& place) {
  const uint32_t last = place.address + place.length - 1;
  for (const Mem8051Span* s = image.spans.next; s != nullptr; s = s->next) {
    if (s->first <= last && s->last >= place.address) return true;
  }
  return false;
}

bool copyImage(const Mem8051& from, Mem8051& into) {
  for (const Mem8051Span* s = from.spans.next; s != nullptr; s = s->next) {
    if (kestoWriteTo8051Mem(&into, from.data + s->first, static_cast<uint16_t>(s->first),
                            static_cast<int32_t>(s->last - s->first + 1)) == nullptr) {
      return false;
    }
  }
  return true;
}

}  // namespace kesto::image

extern "C" KESTO_API const char* kestoSerialFormat(int index, int* format) {
  const auto& formats = kesto::image::kFormats;
  if (index < 0 || static_cast<size_t>(index) >= std::size(formats)) return nullptr;
  if (format != nullptr) *format = formats[index].format;
  return formats[index].name;
}
