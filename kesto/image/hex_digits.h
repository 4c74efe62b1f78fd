// A byte as two upper-case hexadecimal digits, as the HEX and S-record writers put them.
#pragma once

#include <string>

namespace kesto::image {

inline void appendHexByte(std::string& out, unsigned value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[(value >> 4) & 0xF];
  out += kDigits[value & 0xF];
}

}  // namespace kesto::image
