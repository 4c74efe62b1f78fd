#include "platform/byte_codec.h"

#include <array>

namespace kesto::platform {
namespace {

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();
constexpr size_t kCrcSize = 4;

}  // namespace

void ByteWriter::u16(uint16_t value) {
  data_.push_back(static_cast<char>(value & 0xFF));
  data_.push_back(static_cast<char>(value >> 8));
}

void ByteWriter::u32(uint32_t value) {
  u16(static_cast<uint16_t>(value & 0xFFFF));
  u16(static_cast<uint16_t>(value >> 16));
}

void ByteWriter::bytes(std::string_view data) {
  data_.append(data);
}

void ByteWriter::name(std::string_view text) {
  u16(static_cast<uint16_t>(text.size()));
  bytes(text);
}

bool ByteReader::bytes(size_t size, std::string_view& out) {
  if (failed_ || size > data_.size()) {
    failed_ = true;
    return false;
  }
  out = data_.substr(0, size);
  data_.remove_prefix(size);
  return true;
}

bool ByteReader::u16(uint16_t& value) {
  std::string_view b;
  if (!bytes(2, b)) return false;
  value = static_cast<uint16_t>(static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8));
  return true;
}

bool ByteReader::u32(uint32_t& value) {
  uint16_t low = 0;
  uint16_t high = 0;
  if (!u16(low) || !u16(high)) return false;
  value = static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16);
  return true;
}

bool ByteReader::name(std::string_view& out) {
  uint16_t size = 0;
  return u16(size) && bytes(size, out);
}

uint32_t crc32(std::string_view data) {
  uint32_t c = 0xFFFFFFFFu;
  for (const char byte : data) c = kCrcTable[(c ^ static_cast<uint8_t>(byte)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string seal(std::string_view magic, std::string_view body) {
  ByteWriter out;
  out.bytes(magic);
  out.bytes(body);
  out.u32(crc32(out.data()));
  return out.data();
}

std::optional<std::string_view> unseal(std::string_view magic, std::string_view file) {
  if (file.size() < magic.size() + kCrcSize || file.substr(0, magic.size()) != magic) {
    return std::nullopt;
  }
  const std::string_view sealed = file.substr(0, file.size() - kCrcSize);
  ByteReader trailer(file.substr(sealed.size()));
  uint32_t stored = 0;
  if (!trailer.u32(stored) || stored != crc32(sealed)) return std::nullopt;
  return sealed.substr(magic.size());
}

}  // namespace kesto::platform
