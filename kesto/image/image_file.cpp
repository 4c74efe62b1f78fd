#include "kesto/image/image_file.h"

#include <stdio.h>  // fmemopen

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kesto/image/allocation.h"
#include "kesto/image/image_format.h"
#include "kesto/image/image_messages.h"
#include "platform/descriptor_io.h"
#include "platform/file_kind.h"
#include "platform/format_text.h"
#include "platform/kesto_assert.h"

namespace kesto::image {
namespace {

static_assert(kMaxImageInput == 64L << 20, "kInputTooLong names the bound");

void release(Mem8051* mem) {
  Mem8051Destroy(mem);
  std::free(mem);
}

Mem8051* failed(LoadReport& report, LoadFailure failure, std::string problem,
                std::string detail = {}) {
  report.failure = failure;
  report.problem = std::move(problem);
  report.detail = std::move(detail);
  return nullptr;
}

// The format of bytes from the file called name: the one asked for, else the one its
// name tells (named: null when none), else the one its first bytes show. Null with the
// report told when none can be had.
const ImageFormat* chosenFormat(std::string_view bytes, const std::string& name, int asked,
                                const ImageFormat* named, LoadReport& report) {
  if (asked != KESTO_FORMAT_AUTO) return formatWithId(asked);
  const ContentKind content = contentOf(bytes);
  if (content.content == Content::kElf) {
    failed(report, LoadFailure::kNotImage, platform::NamedText(kElfFile).with(name));
    return nullptr;
  }
  if (named != nullptr) {
    // Text of a format written to a .bin, say by a read that named another format.
    if (!named->text && content.content == Content::kFormat) {
      report.warning = platform::formatText(kBinaryReadsAsText, name.c_str(), content.format->title);
    }
    return named;
  }
  if (content.content == Content::kFormat) return content.format;
  failed(report, LoadFailure::kUnknownFormat, platform::NamedText(kFormatUnknown).with(name));
  return nullptr;
}

// Reads the file's bytes in the format chosen for them into a new image.
Mem8051* loadBytes(std::string& bytes, const std::string& name, int asked,
                   const ImageFormat* named, uint32_t offset, int32_t pageShift,
                   LoadReport& report) {
  const ImageFormat* format = chosenFormat(bytes, name, asked, named, report);
  if (format == nullptr) return nullptr;
  report.format = format->id;
  auto* mem = static_cast<Mem8051*>(allocate(sizeof(Mem8051)));
  if (mem == nullptr || Mem8051Init(mem, pageShift) == nullptr) {
    std::free(mem);
    return failed(report, LoadFailure::kNoMemory, format->texts.noMemory.with(name));
  }
  // The readers take a stream: the bytes in memory as one, a text's byte-order mark
  // passed over.
  const size_t mark = format->text ? byteOrderMark(bytes) : 0;
  std::FILE* in = ::fmemopen(bytes.data() + mark, bytes.size() - mark, "r");
  if (in == nullptr) {
    release(mem);
    return failed(report, LoadFailure::kNoMemory, format->texts.noMemory.with(name));
  }
  ReadProblem problem;
  const ReadResult result =
      format->read(in, *mem, {offset, &report.skipped, &problem});
  std::fclose(in);
  if (result == ReadResult::kLoaded) return mem;
  release(mem);
  std::string detail;
  if (!problem.reason.empty()) {
    detail = name + ": " +
             (problem.line > 0 ? "line " + std::to_string(problem.line) + ": " : std::string()) +
             problem.reason;
  }
  switch (result) {
    case ReadResult::kNotProper:
      return failed(report, LoadFailure::kNotProper, format->texts.notProper.with(name),
                    detail);
    case ReadResult::kPastSixteenBits:
      return failed(report, LoadFailure::kNotProper,
                    format->texts.pastSixteenBits.with(name), detail);
    default:
      return failed(report, LoadFailure::kNoMemory, format->texts.noMemory.with(name));
  }
}

// The bytes of fd to its end, within the readers' bound; false with the report told.
bool readAll(int fd, const std::string& name, std::string& bytes, LoadReport& report,
             platform::Waiting* waiting = nullptr) {
  switch (platform::readWhole(fd, kMaxImageInput, bytes, waiting)) {
    case platform::WholeRead::kStopped:
      report.failure = LoadFailure::kStopped;
      return false;
    case platform::WholeRead::kFailed:
      failed(report, LoadFailure::kUnreadable, platform::NamedText(kInputUnreadable).with(name),
             name + ": " + std::strerror(errno));
      return false;
    case platform::WholeRead::kTooLong:
      failed(report, LoadFailure::kUnreadable, platform::NamedText(kInputTooLong).with(name));
      return false;
    case platform::WholeRead::kRead:
      break;
  }
  return true;
}

}  // namespace

int formatOfName(const char* path) {
  const ImageFormat* named = formatNamedBy(path);
  return named != nullptr ? named->id : KESTO_FORMAT_AUTO;
}

Mem8051* loadImageFile(const char* path, int format, uint32_t offset, int32_t pageShift,
                       LoadReport& report) {
  const ImageFormat* named = formatNamedBy(path);
  // Until the bytes tell, a file is talked of as its name (or the request) says.
  const ImageFormat* told = format != KESTO_FORMAT_AUTO ? formatWithId(format) : named;
  const platform::NamedText notFound =
      (told != nullptr ? told : formatWithId(KESTO_FORMAT_HEX))->texts.notFound;
  std::string cause;
  std::FILE* in = platform::openInputFile(path, cause);
  if (in == nullptr) {
    return failed(report, LoadFailure::kUnreadable, notFound.with(path),
                  std::string(path) + ": " + cause);
  }
  std::string bytes;
  const bool read = readAll(fileno(in), path, bytes, report);
  std::fclose(in);
  if (!read) return nullptr;
  return loadBytes(bytes, path, format, named, offset, pageShift, report);
}

Mem8051* loadImageInput(int fd, const char* name, int format, uint32_t offset, int32_t pageShift,
                        LoadReport& report, platform::Waiting* waiting) {
  std::string bytes;
  if (!readAll(fd, name, bytes, report, waiting)) return nullptr;
  return loadBytes(bytes, name, format, nullptr, offset, pageShift, report);
}

}  // namespace kesto::image

extern "C" KESTO_API Mem8051* kestoReadHexFile(const char* path, int32_t pageShift) {
  KESTO_ASSERT(path);
  kesto::image::LoadReport report;
  Mem8051* mem =
      kesto::image::loadImageFile(path, KESTO_FORMAT_HEX, 0, pageShift, report);
  if (mem == nullptr) kesto::image::showImageMessage(report.problem, report.detail);
  return mem;
}
