// The binary layout of the store files: little-endian fields, length-prefixed names,
// and a seal (a magic line in front, a CRC-32 behind) so that a damaged file is told
// from a good one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kesto::platform {

class ByteWriter {
 public:
  void u16(uint16_t value);
  void u32(uint32_t value);
  void bytes(std::string_view data);
  // A name: its length as u16, then its bytes; the caller keeps it under 65536 bytes.
  void name(std::string_view text);
  const std::string& data() const { return data_; }

 private:
  std::string data_;
};

// Reads fields in order; every read fails, and leaves the reader failed, past the end.
class ByteReader {
 public:
  explicit ByteReader(std::string_view data) : data_(data) {}
  bool u16(uint16_t& value);
  bool u32(uint32_t& value);
  bool bytes(size_t size, std::string_view& out);
  bool name(std::string_view& out);
  // True when every byte was read and no read failed.
  bool atEnd() const { return !failed_ && data_.empty(); }

 private:
  std::string_view data_;
  bool failed_ = false;
};

// CRC-32 as zip and PNG compute it (reflected polynomial 0xEDB88320).
uint32_t crc32(std::string_view data);

// magic, body, CRC-32 of the two.
std::string seal(std::string_view magic, std::string_view body);
// The body when the file starts with magic and its CRC-32 holds; nullopt otherwise.
std::optional<std::string_view> unseal(std::string_view magic, std::string_view file);

}  // namespace kesto::platform
