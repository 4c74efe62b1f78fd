#include "kesto/image/image_file.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kesto/image/allocation.h"
#include "kesto/image/hex_messages.h"
#include "kesto/image/srec_reader.h"
#include "platform/file_kind.h"

namespace kesto::image {
namespace {

constexpr struct {
  std::string_view extension;
  int format;
} kExtensions[] = {
    {".hex", KESTO_FORMAT_HEX},   {".ihx", KESTO_FORMAT_HEX},  {".bin", KESTO_FORMAT_BIN},
    {".srec", KESTO_FORMAT_SREC}, {".s19", KESTO_FORMAT_SREC}, {".s28", KESTO_FORMAT_SREC},
    {".s37", KESTO_FORMAT_SREC},  {".mot", KESTO_FORMAT_SREC},
};

bool endsWithFolded(std::string_view name, std::string_view end) {
  if (name.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[name.size() - end.size() + i])) != end[i]) {
      return false;
    }
  }
  return true;
}

int formatOfContent(std::FILE* in) {
  int c = std::fgetc(in);
  while (c != EOF && std::isspace(c)) c = std::fgetc(in);
  const int next = c == EOF ? EOF : std::fgetc(in);
  std::rewind(in);
  if (c == ':') return KESTO_FORMAT_HEX;
  if (c == 'S' && next >= '0' && next <= '9') return KESTO_FORMAT_SREC;
  return KESTO_FORMAT_BIN;
}

void release(Mem8051* mem) {
  Mem8051Destroy(mem);
  std::free(mem);
}

}  // namespace

int formatOf(const char* path) {
  for (const auto& entry : kExtensions) {
    if (endsWithFolded(path, entry.extension)) return entry.format;
  }
  std::string cause;
  std::FILE* in = platform::openInputFile(path, cause);
  if (in == nullptr) return KESTO_FORMAT_HEX;  // its reader tells why it cannot be read
  const int format = formatOfContent(in);
  std::fclose(in);
  return format;
}

Mem8051* loadImageFile(const char* path, int format, uint32_t offset, int32_t pageShift,
                       HexSkipped* skipped) {
  if (format == KESTO_FORMAT_AUTO) format = formatOf(path);
  if (format == KESTO_FORMAT_HEX) return loadHexFile(path, pageShift, skipped);
  auto* mem = static_cast<Mem8051*>(allocate(sizeof(Mem8051)));
  if (mem == nullptr || Mem8051Init(mem, pageShift) == nullptr) {
    std::free(mem);
    showHexMessage(kHexNoMemory, path);
    return nullptr;
  }
  std::string cause;
  std::FILE* in = platform::openInputFile(path, cause);
  if (in == nullptr) {
    release(mem);
    showHexMessage(kHexNotFound, path, cause.c_str());
    return nullptr;
  }
  const HexReadResult result =
      format == KESTO_FORMAT_SREC ? readSrecRecords(in, *mem) : readBinary(in, *mem, offset);
  std::fclose(in);
  if (result == HexReadResult::kLoaded) return mem;
  release(mem);
  showHexMessage(result == HexReadResult::kNoMemory ? kHexNoMemory
                 : format == KESTO_FORMAT_SREC      ? kSrecNotProper
                                                    : kBinaryTooLarge,
                 path);
  return nullptr;
}

}  // namespace kesto::image
