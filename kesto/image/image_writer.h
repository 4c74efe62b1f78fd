// Writing an image in any format the programs read: Intel HEX, Motorola S-record or raw
// binary, to a file (replaced whole) or to standard output.
#pragma once

#include <cstdint>
#include <string>

#include "kesto/kesto.h"

namespace kesto::image {

// Writes the image's spans in the format (KESTO_FORMAT_HEX, SREC or BIN, this from address
// from on) to the file at path, as kestoWriteHexFile writes HEX: a temporary file beside
// it renamed over it once complete. 0 when written, else non-zero after a message.
int writeImageFile(const Mem8051& mem, const char* path, int format, uint32_t from);

// The same written whole to fd (standard output) as it stands; name stands for it in
// the messages.
int writeImageTo(int fd, const char* name, const Mem8051& mem, int format, uint32_t from);

}  // namespace kesto::image
