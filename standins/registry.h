// The registry's HKEY_LOCAL_MACHINE for this user: keys named by paths such as
// "SOFTWARE\\Vantrel\\Parallel Port SPI Programmer", holding typed values. All of it
// lives in one file (the registry store) that each write replaces atomically, with a
// checksum, so a damaged file reads as an empty registry, never as garbage. Key and
// value names compare without regard to ASCII case, as the registry's do. Every
// failure is reported by the return value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kesto::standins {

// Value types, numbered as the registry numbers them.
enum class RegType : uint32_t {
  kSz = 1,      // text with its terminating zero
  kBinary = 3,  // bytes of any length
  kDword = 4,   // four bytes, a little-endian 32-bit number
};

// Longest key path part and value name, in bytes.
constexpr size_t kMaxKeyPart = 255;
constexpr size_t kMaxValueName = 16383;

class RegistryKey {
 public:
  // The key when it exists; nullopt when it does not, the path is not valid (empty,
  // an empty or over-long part) or the store cannot be read.
  static std::optional<RegistryKey> open(const std::string& path);
  // The key, created with any missing parent keys first; nullopt when the path is not
  // valid or the store cannot be written.
  static std::optional<RegistryKey> create(const std::string& path);

  const std::string& path() const { return path_; }

  // The value's bytes when it exists with the type asked for; nullopt when it is
  // missing, of another type, or the store cannot be read.
  std::optional<std::vector<uint8_t>> query(const std::string& name, RegType type) const;
  // A REG_SZ value's text, up to its terminating zero.
  std::optional<std::string> queryString(const std::string& name) const;
  // A REG_DWORD value.
  std::optional<uint32_t> queryDword(const std::string& name) const;

  // Sets the value (replacing any of that name, whatever its type), creating the key
  // again if it has gone. False when the name or the bytes do not suit (REG_DWORD
  // needs 4 bytes, REG_SZ a terminating zero) or the store cannot be written.
  bool set(const std::string& name, RegType type, const void* data, size_t size) const;
  // A REG_SZ value: the text and its terminating zero.
  bool setString(const std::string& name, const std::string& text) const;
  bool setDword(const std::string& name, uint32_t value) const;

 private:
  explicit RegistryKey(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace kesto::standins
