#include "kesto/image/image_file.h"

#include <stdio.h>  // fmemopen

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kesto/image/allocation.h"
#include "kesto/image/hex_messages.h"
#include "kesto/image/srec_reader.h"
#include "platform/descriptor_io.h"
#include "platform/file_kind.h"
#include "platform/kesto_assert.h"

namespace kesto::image {
namespace {

static_assert(kMaxHexInput == 64L << 20, "kInputTooLong names the bound");

constexpr struct {
  std::string_view extension;
  int format;
} kExtensions[] = {
    {".hex", KESTO_FORMAT_HEX},   {".ihx", KESTO_FORMAT_HEX},  {".bin", KESTO_FORMAT_BIN},
    {".srec", KESTO_FORMAT_SREC}, {".s19", KESTO_FORMAT_SREC}, {".s28", KESTO_FORMAT_SREC},
    {".s37", KESTO_FORMAT_SREC},  {".mot", KESTO_FORMAT_SREC},
};

// What each format's reader says of a file it does not take.
constexpr struct {
  int format;
  platform::NamedText notProper;
} kNotProper[] = {
    {KESTO_FORMAT_HEX, kHexNotProper},
    {KESTO_FORMAT_SREC, kSrecNotProper},
    {KESTO_FORMAT_BIN, kBinaryTooLarge},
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

// From the first bytes other than white space; in is rewound.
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

// A new empty image; null after the message.
Mem8051* emptyImage(const char* name, int32_t pageShift) {
  auto* mem = static_cast<Mem8051*>(allocate(sizeof(Mem8051)));
  if (mem == nullptr || Mem8051Init(mem, pageShift) == nullptr) {
    std::free(mem);
    showHexMessage(kHexNoMemory, name);
    return nullptr;
  }
  return mem;
}

// Reads in (closed here) into the empty image mem in the format; mem, or null after the
// message with mem released.
Mem8051* readInto(Mem8051* mem, std::FILE* in, const char* name, int format, uint32_t offset,
                  HexSkipped* skipped) {
  HexReadResult result = HexReadResult::kNotProper;
  switch (format) {
    case KESTO_FORMAT_HEX:
      result = readHexRecords(in, *mem, skipped);
      break;
    case KESTO_FORMAT_SREC:
      result = readSrecRecords(in, *mem);
      break;
    default:
      result = readBinary(in, *mem, offset);
  }
  std::fclose(in);
  if (result == HexReadResult::kLoaded) return mem;
  release(mem);
  platform::NamedText text = kHexNoMemory;
  for (const auto& entry : kNotProper) {
    if (entry.format == format && result == HexReadResult::kNotProper) text = entry.notProper;
  }
  showHexMessage(text, name);
  return nullptr;
}

}  // namespace

int formatOfName(const char* path) {
  for (const auto& entry : kExtensions) {
    if (endsWithFolded(path, entry.extension)) return entry.format;
  }
  return KESTO_FORMAT_AUTO;
}

int formatOf(const char* path) {
  if (const int named = formatOfName(path); named != KESTO_FORMAT_AUTO) return named;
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
  Mem8051* mem = emptyImage(path, pageShift);
  if (mem == nullptr) return nullptr;
  std::string cause;
  std::FILE* in = platform::openInputFile(path, cause);
  if (in == nullptr) {
    release(mem);
    showHexMessage(kHexNotFound, path, cause.c_str());
    return nullptr;
  }
  return readInto(mem, in, path, format, offset, skipped);
}

Mem8051* loadImageInput(int fd, const char* name, int format, uint32_t offset, int32_t pageShift,
                        HexSkipped* skipped, int* found) {
  std::string bytes;
  switch (platform::readWhole(fd, kMaxHexInput, bytes)) {
    case platform::WholeRead::kFailed:
      showHexMessage(kInputUnreadable, name, std::strerror(errno));
      return nullptr;
    case platform::WholeRead::kTooLong:
      showHexMessage(kInputTooLong, name);
      return nullptr;
    case platform::WholeRead::kRead:
      break;
  }
  Mem8051* mem = emptyImage(name, pageShift);
  if (mem == nullptr) return nullptr;
  // The readers take a stream: the bytes in memory as one.
  std::FILE* in = ::fmemopen(bytes.data(), bytes.size(), "r");
  if (in == nullptr) {
    release(mem);
    showHexMessage(kHexNoMemory, name);
    return nullptr;
  }
  if (format == KESTO_FORMAT_AUTO) format = formatOfContent(in);
  if (found != nullptr) *found = format;
  return readInto(mem, in, name, format, offset, skipped);
}

}  // namespace kesto::image

extern "C" KESTO_API Mem8051* kestoReadHexFile(const char* path, int32_t pageShift) {
  KESTO_ASSERT(path);
  return kesto::image::loadImageFile(path, KESTO_FORMAT_HEX, 0, pageShift, nullptr);
}
