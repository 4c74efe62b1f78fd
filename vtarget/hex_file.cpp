/*
 * Converts between Intel HEX text and a flash image. Reading pulls one bounded line at a time,
 * turns it into bytes, checks length and checksum, and copies the data into a working image that
 * is handed over when the end record arrives. Writing walks the flash in equal steps and builds
 * each checksum as it prints.
 */
#include "vtarget/hex_file.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace kesto::vtarget {
namespace {

constexpr size_t kBytesPerRecord = 16;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The record's bytes after the colon; false when the text is not pairs of hex digits.
bool recordBytes(const std::string& line, std::vector<uint8_t>& bytes) {
  // The shortest text accepted is a colon and one pair, so the caller can rely on bytes[0] being
  // there.
  if (line.size() < 3 || line[0] != ':' || (line.size() - 1) % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 1; i < line.size(); i += 2) {
    const int high = hexDigit(line[i]);
    const int low = hexDigit(line[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

enum class LineRead { line, end, tooLong, tooMuch };

// The next line without its line end, within the bounds; taken counts every character.
LineRead nextLine(std::istream& in, std::string& line, size_t& taken) {
  line.clear();
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    // Counted before the line end is looked at, so a stream of nothing but empty lines also
    // reaches the bound.
    if (++taken > kMaxHexInput) return LineRead::tooMuch;
    if (c == '\n') return LineRead::line;
    // A line of exactly 1024 characters passes if '\n' follows; a '\r' before it counts as one of
    // them.
    if (line.size() == kMaxHexLine) return LineRead::tooLong;
    line += static_cast<char>(c);
  }
  // Text that ends without a line end still counts as a last line; the call after it reports the
  // end.
  return line.empty() ? LineRead::end : LineRead::line;
}

}  // namespace

bool readHex(std::istream& in, Flash& flash, std::string& error) {
  // Starting from the present contents keeps bytes that no record names, and where records overlap
  // the later one wins.
  Flash result = flash;
  std::string line;
  std::vector<uint8_t> bytes;
  size_t taken = 0;
  for (size_t number = 1;; ++number) {
    const LineRead read = nextLine(in, line, taken);
    if (read == LineRead::end) break;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (read == LineRead::tooLong) {
      error = where + "longer than " + std::to_string(kMaxHexLine) + " characters";
      return false;
    }
    if (read == LineRead::tooMuch) {
      error = "no end-of-file record within " + std::to_string(kMaxHexInput >> 20) + " MiB";
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are skipped but still numbered, so error texts match what an editor shows.
    if (line.empty()) continue;
    // Five bytes surround the data: count, two of address, type and checksum.
    if (!recordBytes(line, bytes) || bytes.size() < 5 || bytes.size() != 5u + bytes[0]) {
      error = where + "not an Intel HEX record";
      return false;
    }
    uint8_t sum = 0;
    // The checksum byte is part of the sum, which must come to 0 modulo 256: 00 00 00 01 FF adds
    // up to 0x100.
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    if (sum != 0) {
      error = where + "checksum mismatch";
      return false;
    }
    const size_t address = size_t{bytes[1]} << 8 | bytes[2];
    const uint8_t type = bytes[3];
    if (type == 0x01) {
      flash = result;
      return true;
    }
    if (type != 0x00) {
      error = where + "record type " + std::to_string(type) + " is not supported";
      return false;
    }
    // Sixteen bytes at 0x7FF0 end exactly at 0x8000 and fit; a seventeenth would not.
    if (address + bytes[0] > kFlashSize) {
      error = where + "data beyond the flash (0x0000-0x7FFF)";
      return false;
    }
    std::copy(bytes.begin() + 4, bytes.end() - 1, result.begin() + static_cast<long>(address));
  }
  error = "no end-of-file record";
  return false;
}

void writeHex(std::ostream& out, const Flash& flash) {
  char text[16];
  for (size_t address = 0; address < kFlashSize; address += kBytesPerRecord) {
    uint8_t sum = static_cast<uint8_t>(kBytesPerRecord + (address >> 8) + (address & 0xFF));
    std::snprintf(text, sizeof text, ":%02zX%04zX00", kBytesPerRecord, address);
    out << text;
    for (size_t i = 0; i < kBytesPerRecord; ++i) {
      const uint8_t b = flash[address + i];
      sum = static_cast<uint8_t>(sum + b);
      std::snprintf(text, sizeof text, "%02X", b);
      out << text;
    }
    // The cast keeps the negated value to one byte, hence two digits. An erased record at 0x0010
    // sums to 0x10 and gets F0.
    std::snprintf(text, sizeof text, "%02X", static_cast<uint8_t>(-sum));
    out << text << '\n';
  }
  out << ":00000001FF\n";
}

}  // namespace kesto::vtarget
