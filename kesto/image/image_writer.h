// Writing an image in any format the programs read: Intel HEX, Motorola S-record or raw
// binary, to a file (replaced whole) or to standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kesto/kesto.h"

namespace kesto::image {

// Why a file was not written: the message the user is told, and where and why (the
// system's cause after the file's name), empty when the message says it all.
struct WriteFailure {
  std::string text;
  std::string detail;
};

// Writes the image's spans in the format (KESTO_FORMAT_HEX, SREC or BIN, this from address
// from on) to the file at path, as kestoWriteHexFile writes HEX: a temporary file beside
// it renamed over it once complete. None when written, else why not; nothing is shown.
std::optional<WriteFailure> writeImageFile(const Mem8051& mem, const char* path, int format,
                                           uint32_t from);

// The same written whole to fd (standard output) as it stands; name stands for it in
// the messages.
std::optional<WriteFailure> writeImageTo(int fd, const char* name, const Mem8051& mem, int format,
                                         uint32_t from);

}  // namespace kesto::image
