#include "kesto/image/image_format.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "kesto/image/binary_image.h"
#include "kesto/image/hex_reader.h"
#include "kesto/image/hex_writer.h"
#include "kesto/image/image_messages.h"
#include "kesto/image/srec_reader.h"
#include "kesto/image/srec_writer.h"

namespace kesto::image {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kElfMagic = "\x7F"
                                       "ELF";

bool endsWithFolded(std::string_view name, std::string_view end) {
  if (name.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[name.size() - end.size() + i])) != end[i]) {
      return false;
    }
  }
  return true;
}

constexpr ImageFormat kFormats[] = {
    {KESTO_FORMAT_HEX,
     "hex",
     "Intel HEX",
     "HEX-file",
     ".hex .ihx",
     [](int first, int) { return first == ':'; },
     [](std::FILE* in, Mem8051& mem, const ReadInput& input) {
       return readHexRecords(in, mem, input.skipped, input.problem);
     },
     [](const Mem8051& mem, uint32_t) { return formatHexRecords(mem); },
     false,
     true,
     {kHexNotFound, kHexNotProper, kHexPastSixteenBits, kHexNoMemory, kHexCannotOpenForWriting,
      kHexNotWrittenCompletely, platform::NamedText(kHexAboveSixteenBits)}},
    {KESTO_FORMAT_SREC,
     "srec",
     "Motorola S-record",
     "S-record file",
     ".srec .s19 .s28 .s37 .mot",
     [](int first, int next) { return first == 'S' && next >= '0' && next <= '9'; },
     [](std::FILE* in, Mem8051& mem, const ReadInput& input) {
       return readSrecRecords(in, mem, input.problem);
     },
     [](const Mem8051& mem, uint32_t) { return formatSrecRecords(mem); },
     false,
     true,
     {kSrecNotFound, kSrecNotProper, kSrecPastSixteenBits, kSrecNoMemory,
      kSrecCannotOpenForWriting, kSrecNotWrittenCompletely, platform::NamedText(kSrecAboveSixteenBits)}},
    {KESTO_FORMAT_BIN,
     "bin",
     "raw binary",
     "binary file",
     ".bin",
     nullptr,
     [](std::FILE* in, Mem8051& mem, const ReadInput& input) {
       return readBinary(in, mem, input.offset);
     },
     formatBinary,
     true,
     false,
     {kBinaryNotFound, kBinaryNotProper, kBinaryTooLarge, kBinaryNoMemory,
      kBinaryCannotOpenForWriting, kBinaryNotWrittenCompletely, std::nullopt}},
};

}  // namespace

std::span<const ImageFormat> imageFormats() {
  return kFormats;
}

const ImageFormat* formatWithId(int id) {
  for (const ImageFormat& format : kFormats) {
    if (format.id == id) return &format;
  }
  return nullptr;
}

const ImageFormat* formatNamedBy(std::string_view path) {
  for (const ImageFormat& format : kFormats) {
    for (std::string_view rest = format.extensions; !rest.empty();) {
      const size_t end = std::min(rest.find(' '), rest.size());
      if (endsWithFolded(path, rest.substr(0, end))) return &format;
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  return nullptr;
}

size_t byteOrderMark(std::string_view bytes) {
  return bytes.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

ContentKind contentOf(std::string_view bytes) {
  if (bytes.starts_with(kElfMagic)) return {Content::kElf, nullptr};
  size_t at = byteOrderMark(bytes);
  while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
  if (at == bytes.size()) return {};
  const int first = static_cast<unsigned char>(bytes[at]);
  const int next = at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : EOF;
  for (const ImageFormat& format : kFormats) {
    if (format.recognises != nullptr && format.recognises(first, next)) {
      return {Content::kFormat, &format};
    }
  }
  return {};
}

}  // namespace kesto::image

extern "C" KESTO_API const KestoImageFormat* kestoImageFormat(int index) {
  static const auto kExported = [] {
    std::array<KestoImageFormat, std::size(kesto::image::kFormats)> exported{};
    for (size_t i = 0; i < exported.size(); ++i) {
      const kesto::image::ImageFormat& format = kesto::image::kFormats[i];
      exported[i] = {format.id, format.name, format.title, format.noun, format.extensions,
                     format.takesOffset ? 1 : 0};
    }
    return exported;
  }();
  if (index < 0 || static_cast<size_t>(index) >= kExported.size()) return nullptr;
  return &kExported[static_cast<size_t>(index)];
}
