// An image file in any format of the format table, named by the caller or found from
// the file's name and first bytes; from a file, or from standard input.
#pragma once

#include <cstdint>
#include <string>

#include "kesto/image/image_reading.h"
#include "kesto/kesto.h"
#include "platform/waiting.h"

namespace kesto::image {

// What stands for standard input and output in messages, where a file's name would.
inline constexpr char kStandardInputName[] = "(standard input)";
inline constexpr char kStandardOutputName[] = "(standard output)";

// Why a file gave no image.
enum class LoadFailure {
  kNone,
  kUnreadable,     // cannot be opened or read, or is too long
  kUnknownFormat,  // neither named nor recognised: the caller must name its format
  kNotImage,       // an ELF object file
  kNotProper,      // its reader did not take it
  kNoMemory,
  kStopped,  // its caller ended the wait for input not yet written
};

// What loading a file found, besides the image.
struct LoadReport {
  int format = KESTO_FORMAT_AUTO;  // the format read, once known
  SkippedText skipped;
  std::string warning;  // read as asked, but likely not what was meant
  LoadFailure failure = LoadFailure::kNone;
  std::string problem;  // with a failure: the message, the file's name in it
  std::string detail;   // where and why ("f.hex: line 3: ..."), or the system's cause
};

// The format a file's name tells (the table's extensions, any case); KESTO_FORMAT_AUTO
// when it tells none.
int formatOfName(const char* path);

// A new image (malloc) holding the file's data in the format (KESTO_FORMAT_*). AUTO
// takes the one the name tells, else the one its first bytes show (a byte-order mark
// passed over); raw binary only when named so or asked for. Binary data is placed from
// offset on. Null when it gives no image, with the report telling why; nothing is shown.
Mem8051* loadImageFile(const char* path, int format, uint32_t offset, int32_t pageShift,
                       LoadReport& report);

// The same for what fd (standard input: a pipe, a terminal) gives until its end; name
// stands for it in the messages, and only the first bytes tell an AUTO format. With
// waiting, a wait for input not yet written may be ended: null then, failure kStopped.
Mem8051* loadImageInput(int fd, const char* name, int format, uint32_t offset, int32_t pageShift,
                        LoadReport& report, platform::Waiting* waiting = nullptr);

}  // namespace kesto::image
