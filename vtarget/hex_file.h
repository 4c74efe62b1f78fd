// Intel HEX for the state tool: data records (type 00) and the end-of-file record
// (type 01), 16-bit addresses, all within the flash.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "vtarget/device_state.h"

namespace kesto::vtarget {

// The reader's bounds: a record line holds at most 521 characters, and no file of a
// 32 KiB flash needs more than a few megabytes. Past them input is not a HEX file.
constexpr size_t kMaxHexLine = 1024;               // characters before the line end
constexpr size_t kMaxHexInput = size_t{64} << 20;  // characters before the end record

// Puts the file's bytes into flash as they stand. False, with the line named in error,
// on a malformed record, a bad checksum, an address outside the flash, another record
// type, a line or input past the bounds, or a missing end-of-file record; flash is
// then unchanged.
bool readHex(std::istream& in, Flash& flash, std::string& error);

// The whole flash, 16 bytes a record, then the end-of-file record.
void writeHex(std::ostream& out, const Flash& flash);

}  // namespace kesto::vtarget
