// Writing a memory image's spans as an Intel HEX file (16-bit addresses).
#pragma once

#include <string>

#include "kesto/kesto.h"

namespace kesto::image {

// True when every span lies at or below 0xFFFF, the reach of a 16-bit record address.
bool spansFitSixteenBits(const Mem8051& mem);

// The file's text: each span in data records of 16 bytes counted from its first
// address, then the end record; lines end in "\n". Every span must fit 16 bits.
std::string formatHexRecords(const Mem8051& mem);

}  // namespace kesto::image
