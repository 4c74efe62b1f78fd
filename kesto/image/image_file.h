// An image file in any format the programs read: Intel HEX, Motorola S-record or raw
// binary, named by the caller or found from the file's name and first bytes; from a
// file, or from standard input.
#pragma once

#include <cstdint>

#include "kesto/image/hex_reader.h"
#include "kesto/kesto.h"

namespace kesto::image {

// What stands for standard input and output in messages, where a file's name would.
inline constexpr char kStandardInputName[] = "(standard input)";
inline constexpr char kStandardOutputName[] = "(standard output)";

// The format a file's name tells (.hex/.ihx, .bin, .srec/.s19/.s28/.s37/.mot, in any
// case); KESTO_FORMAT_AUTO when it tells none.
int formatOfName(const char* path);

// The format of the file at path from its name, else from its first bytes (':' HEX, "S0"
// to "S9" S-record, else binary).
int formatOf(const char* path);

// A new image (malloc) holding the file's data in the format (KESTO_FORMAT_*; AUTO finds
// it), binary data placed from offset on; null after a message, as kestoReadHexFile.
Mem8051* loadImageFile(const char* path, int format, uint32_t offset, int32_t pageShift,
                       HexSkipped* skipped);

// The same for what fd (standard input: a pipe, a terminal) gives until its end, read
// whole first since it cannot be read twice; name stands for it in the messages. Input
// longer than kMaxHexInput is refused unread. AUTO finds the format from the first
// bytes; found, when given, gets the format read.
Mem8051* loadImageInput(int fd, const char* name, int format, uint32_t offset, int32_t pageShift,
                        HexSkipped* skipped, int* found);

}  // namespace kesto::image
