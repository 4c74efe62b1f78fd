#include "kesto/image/image_writer.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "kesto/image/hex_writer.h"
#include "kesto/image/image_format.h"
#include "kesto/image/image_messages.h"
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

// Why the file was not written: the text, and the system's cause after the file's name.
WriteFailure failure(platform::NamedText text, const char* name, const std::string& cause = {}) {
  return {text.with(name), cause.empty() ? cause : name + (": " + cause)};
}

// The file's content into content; the failure when the format cannot hold the image.
std::optional<WriteFailure> contentOf(const Mem8051& mem, const ImageFormat& format, uint32_t from,
                                      const char* name, std::string& content) {
  // Cutting such addresses to 16 bits would put the bytes at the wrong place.
  if (format.texts.aboveSixteenBits && !spansFitSixteenBits(mem)) {
    return failure(*format.texts.aboveSixteenBits, name);
  }
  content = format.write(mem, from);
  return std::nullopt;
}

}  // namespace

std::optional<WriteFailure> writeImageFile(const Mem8051& mem, const char* path, int format,
                                           uint32_t from) {
  const FormatTexts& texts = formatOf(format).texts;
  try {
    std::string content;
    if (std::optional<WriteFailure> failed =
            contentOf(mem, formatOf(format), from, path, content)) {
      return failed;
    }
    std::string cause;
    switch (platform::writeOutputFile(path, content.data(), content.size(), kNewFileMode, cause)) {
      case platform::OutputResult::kWritten:
        return std::nullopt;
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

std::optional<WriteFailure> writeImageTo(int fd, const char* name, const Mem8051& mem, int format,
                                         uint32_t from) {
  const FormatTexts& texts = formatOf(format).texts;
  try {
    std::string content;
    if (std::optional<WriteFailure> failed =
            contentOf(mem, formatOf(format), from, name, content)) {
      return failed;
    }
    if (!platform::writeWhole(fd, content.data(), content.size())) {
      return failure(texts.notWrittenCompletely, name, std::strerror(errno));
    }
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return failure(texts.notWrittenCompletely, name);
  }
}

}  // namespace kesto::image

extern "C" KESTO_API int kestoWriteHexFile(const Mem8051* mem, const char* path) {
  KESTO_ASSERT(mem);
  KESTO_ASSERT(path);
  const std::optional<kesto::image::WriteFailure> failed =
      kesto::image::writeImageFile(*mem, path, KESTO_FORMAT_HEX, 0);
  if (!failed) return 0;
  // A failure is never 0, whatever the box answers.
  const int answer = kesto::image::showImageMessage(failed->text, failed->detail);
  return answer != 0 ? answer : 1;
}
