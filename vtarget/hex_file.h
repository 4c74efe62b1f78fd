// Intel HEX for the state tool: data records (type 00) and the end-of-file record
// (type 01), 16-bit addresses, all within the flash.
#pragma once

#include <iosfwd>
#include <string>

#include "vtarget/device_state.h"

namespace kesto::vtarget {

// Puts the file's bytes into flash as they stand. False, with the line named in error,
// on a malformed record, a bad checksum, an address outside the flash, another record
// type or a missing end-of-file record; flash is then unchanged.
bool readHex(std::istream& in, Flash& flash, std::string& error);

// The whole flash, 16 bytes a record, then the end-of-file record.
void writeHex(std::ostream& out, const Flash& flash);

}  // namespace kesto::vtarget
