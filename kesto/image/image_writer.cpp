#include "kesto/image/image_writer.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "kesto/image/hex_messages.h"
#include "kesto/image/hex_writer.h"
#include "kesto/image/srec_writer.h"
#include "platform/descriptor_io.h"
#include "platform/kesto_assert.h"
#include "platform/output_file.h"

namespace kesto::image {
namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask, as for any file the user saves

// What each format's writer says when it cannot write; aboveSixteenBits is empty for a
// format that has room for any address of the image.
struct WriteTexts {
  int format;
  platform::NamedText cannotOpen;
  platform::NamedText notWritten;
  std::optional<platform::NamedText> aboveSixteenBits;
};
constexpr WriteTexts kWriteTexts[] = {
    {KESTO_FORMAT_HEX, kHexCannotOpenForWriting, kHexNotWrittenCompletely,
     platform::NamedText(kHexAboveSixteenBits)},
    {KESTO_FORMAT_SREC, kFileCannotOpenForWriting, kFileNotWrittenCompletely,
     platform::NamedText(kSrecAboveSixteenBits)},
    {KESTO_FORMAT_BIN, kFileCannotOpenForWriting, kFileNotWrittenCompletely, std::nullopt},
};

const WriteTexts& textsOf(int format) {
  for (const WriteTexts& entry : kWriteTexts) {
    if (entry.format == format) return entry;
  }
  KESTO_ASSERT(!"a format the writers know");
  return kWriteTexts[0];
}

// A failure the user is told about; never 0, whatever the box answers.
int failure(platform::NamedText text, const char* name, const char* cause = nullptr) {
  const int answer = showHexMessage(text, name, cause);
  return answer != 0 ? answer : 1;
}

// The file's content into content and 0; the failure after its message when the format
// cannot hold the image.
int contentOf(const Mem8051& mem, int format, uint32_t from, const char* name,
              std::string& content) {
  const WriteTexts& texts = textsOf(format);
  // Cutting such addresses to 16 bits would put the bytes at the wrong place.
  if (texts.aboveSixteenBits && !spansFitSixteenBits(mem)) {
    return failure(*texts.aboveSixteenBits, name);
  }
  switch (format) {
    case KESTO_FORMAT_HEX:
      content = formatHexRecords(mem);
      break;
    case KESTO_FORMAT_SREC:
      content = formatSrecRecords(mem);
      break;
    default:
      content = formatBinary(mem, from);
  }
  return 0;
}

}  // namespace

std::string formatBinary(const Mem8051& mem, uint32_t from) {
  const Mem8051Span* last = mem.spans.next;
  while (last != nullptr && last->next != nullptr) last = last->next;
  if (last == nullptr || last->last < from) return {};
  std::string out(last->last - from + 1, '\xFF');
  for (const Mem8051Span* s = mem.spans.next; s != nullptr; s = s->next) {
    if (s->last < from) continue;
    const uint32_t first = s->first < from ? from : s->first;
    std::memcpy(out.data() + (first - from), mem.data + first, s->last - first + 1);
  }
  return out;
}

int writeImageFile(const Mem8051& mem, const char* path, int format, uint32_t from) {
  const WriteTexts& texts = textsOf(format);
  try {
    std::string content;
    if (const int failed = contentOf(mem, format, from, path, content); failed != 0) return failed;
    std::string cause;
    switch (platform::writeOutputFile(path, content.data(), content.size(), kNewFileMode, cause)) {
      case platform::OutputResult::kWritten:
        return 0;
      case platform::OutputResult::kNotOpened:
        return failure(texts.cannotOpen, path, cause.c_str());
      case platform::OutputResult::kNotWritten:
        break;
    }
    return failure(texts.notWritten, path, cause.c_str());
  } catch (const std::bad_alloc&) {
    return failure(texts.notWritten, path);
  }
}

int writeImageTo(int fd, const char* name, const Mem8051& mem, int format, uint32_t from) {
  const WriteTexts& texts = textsOf(format);
  try {
    std::string content;
    if (const int failed = contentOf(mem, format, from, name, content); failed != 0) return failed;
    if (!platform::writeWhole(fd, content.data(), content.size())) {
      return failure(texts.notWritten, name, std::strerror(errno));
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return failure(texts.notWritten, name);
  }
}

}  // namespace kesto::image

extern "C" KESTO_API int kestoWriteHexFile(const Mem8051* mem, const char* path) {
  KESTO_ASSERT(mem);
  KESTO_ASSERT(path);
  return kesto::image::writeImageFile(*mem, path, KESTO_FORMAT_HEX, 0);
}
