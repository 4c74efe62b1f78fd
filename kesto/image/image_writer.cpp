#include "kesto/image/image_writer.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "kesto/image/image_messages.h"
#include "kesto/image/hex_writer.h"
#include "kesto/image/image_format.h"
#include "platform/descriptor_io.h"
#include "platform/kesto_assert.h"
#include "platform/output_file.h"

namespace kesto::image {
namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask, as for any file the user saves

const ImageFormat& formatOf(int id) {
  const ImageFormat* format = formatWithId(id);
  KESTO_ASSERT(format != nullptr);
  return *format;
}

// A failure the user is told about; never 0, whatever the box answers.
int failure(platform::NamedText text, const char* name, const std::string& cause = {}) {
  const int answer =
      showImageMessage(text.with(name), cause.empty() ? cause : name + (": " + cause));
  return answer != 0 ? answer : 1;
}

// The file's content into content and 0; the failure after its message when the format
// cannot hold the image.
int contentOf(const Mem8051& mem, const ImageFormat& format, uint32_t from, const char* name,
              std::string& content) {
  // Cutting such addresses to 16 bits would put the bytes at the wrong place.
  if (format.texts.aboveSixteenBits && !spansFitSixteenBits(mem)) {
    return failure(*format.texts.aboveSixteenBits, name);
  }
  content = format.write(mem, from);
  return 0;
}

}  // namespace

int writeImageFile(const Mem8051& mem, const char* path, int format, uint32_t from) {
  const FormatTexts& texts = formatOf(format).texts;
  try {
    std::string content;
    if (const int failed = contentOf(mem, formatOf(format), from, path, content); failed != 0) {
      return failed;
    }
    std::string cause;
    switch (platform::writeOutputFile(path, content.data(), content.size(), kNewFileMode, cause)) {
      case platform::OutputResult::kWritten:
        return 0;
      case platform::OutputResult::kNotOpened:
        return failure(texts.cannotOpenForWriting, path, cause);
      case platform::OutputResult::kNotWritten:
        break;
    }
    return failure(texts.notWrittenCompletely, path, cause);
  } catch (const std::bad_alloc&) {
    return failure(texts.notWrittenCompletely, path);
  }
}

int writeImageTo(int fd, const char* name, const Mem8051& mem, int format, uint32_t from) {
  const FormatTexts& texts = formatOf(format).texts;
  try {
    std::string content;
    if (const int failed = contentOf(mem, formatOf(format), from, name, content); failed != 0) {
      return failed;
    }
    if (!platform::writeWhole(fd, content.data(), content.size())) {
      return failure(texts.notWrittenCompletely, name, std::strerror(errno));
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return failure(texts.notWrittenCompletely, name);
  }
}

}  // namespace kesto::image

extern "C" KESTO_API int kestoWriteHexFile(const Mem8051* mem, const char* path) {
  KESTO_ASSERT(mem);
  KESTO_ASSERT(path);
  return kesto::image::writeImageFile(*mem, path, KESTO_FORMAT_HEX, 0);
}
