// An image file in any format the programs read: Intel HEX, Motorola S-record or raw
// binary, named by the caller or found from the file's name and first bytes.
#pragma once

#include <cstdint>

#include "kesto/image/hex_reader.h"
#include "kesto/kesto.h"

namespace kesto::image {

// The format of the file at path from its name (.hex/.ihx, .bin, .srec/.s19/.s28/.s37/
// .mot), else from its first bytes (':' HEX, "S0" to "S9" S-record, else binary).
int formatOf(const char* path);

// A new image (malloc) holding the file's data in the format (KESTO_FORMAT_*; AUTO finds
// it), binary data placed from offset on; null after a message, as loadHexFile.
Mem8051* loadImageFile(const char* path, int format, uint32_t offset, int32_t pageShift,
                       HexSkipped* skipped);

}  // namespace kesto::image
