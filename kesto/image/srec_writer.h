// Writing a memory image's spans as Motorola S-records with 16-bit addresses.
#pragma once

#include <string>

#include "kesto/kesto.h"

namespace kesto::image {

// The file's text: an S0 header without a name, each span in S1 records of 16 bytes
// counted from its first address, an S5 count of the S1 records and an S9 end with start
// address 0 (the 8051's reset vector); lines end in "\n". Every span must fit 16 bits.
std::string formatSrecRecords(const Mem8051& mem);

}  // namespace kesto::image
