#include "kesto/image/hex_writer.h"

#include <new>

#include "kesto/image/hex_messages.h"
#include "platform/atomic_file.h"
#include "platform/kesto_assert.h"

namespace kesto::image {
namespace {

constexpr uint32_t kMaxRecordAddress = 0xFFFF;
constexpr uint32_t kBytesPerRecord = 16;
constexpr char kEndRecord[] = ":00000001FF\n";
constexpr char kDigits[] = "0123456789ABCDEF";
constexpr mode_t kNewFileMode = 0666;  // less the umask, as for any file the user saves
// A record line: start code, count, address, type, the bytes, checksum, line end.
constexpr size_t kRecordOverhead = 1 + 2 + 4 + 2 + 2 + 1;

void appendByte(std::string& out, unsigned value) {
  out += kDigits[(value >> 4) & 0xF];
  out += kDigits[value & 0xF];
}

void appendRecord(std::string& out, const uint8_t* bytes, uint32_t address, uint32_t count) {
  out += ':';
  appendByte(out, count);
  appendByte(out, address >> 8);
  appendByte(out, address);
  appendByte(out, 0x00);
  unsigned sum = count + ((address >> 8) & 0xFF) + (address & 0xFF);
  for (uint32_t i = 0; i < count; ++i) {
    appendByte(out, bytes[i]);
    sum += bytes[i];
  }
  appendByte(out, (0x100 - (sum & 0xFF)) & 0xFF);
  out += '\n';
}

// A failure the user is told about; never 0, whatever the box answers.
int failure(const char* text, const char* path, const char* cause = nullptr) {
  const int answer = showHexMessage(text, path, cause);
  return answer != 0 ? answer : 1;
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

extern "C" KESTO_API int kestoWriteHexFile(const Mem8051* mem, const char* path) {
  namespace image = kesto::image;
  KESTO_ASSERT(mem);
  KESTO_ASSERT(path);
  // Cutting such addresses to 16 bits would put the bytes at the wrong place.
  if (!image::spansFitSixteenBits(*mem)) return image::failure(image::kHexAboveSixteenBits, path);
  try {
    const std::string text = image::formatHexRecords(*mem);
    // A temporary file beside the target, renamed over it once complete: a failed
    // write keeps the file that was there. Written through a link, the link stays.
    kesto::platform::AtomicFile file(path, image::kNewFileMode, true,
                                     kesto::platform::Links::kFollow);
    if (!file.open()) {
      return image::failure(image::kHexCannotOpenForWriting, path, file.cause().c_str());
    }
    if (!file.write(text.data(), text.size()) || !file.commit()) {
      return image::failure(image::kHexNotWrittenCompletely, path, file.cause().c_str());
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return image::failure(image::kHexNotWrittenCompletely, path);
  }
}
