#include "standins/registry_hive.h"

#include <algorithm>
#include <limits>

#include "platform/ascii_case.h"
#include "platform/byte_codec.h"

namespace kesto::standins {
namespace {

constexpr char kSeparator = '\\';
// Paths are stored with a 16-bit length.
constexpr size_t kMaxKeyPath = std::numeric_limits<uint16_t>::max();

bool validType(uint32_t type) {
  return type == static_cast<uint32_t>(RegType::kSz) ||
         type == static_cast<uint32_t>(RegType::kBinary) ||
         type == static_cast<uint32_t>(RegType::kDword);
}

}  // namespace

bool validKeyPath(std::string_view path) {
  if (path.empty() || path.size() > kMaxKeyPath || path.find('\0') != std::string_view::npos) {
    return false;
  }
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(path.find(kSeparator, start), path.size());
    const size_t part = end - start;
    if (part == 0 || part > kMaxKeyPart) return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

bool validValueName(std::string_view name) {
  return name.size() <= kMaxValueName && name.find('\0') == std::string_view::npos;
}

bool validValueData(RegType type, std::string_view data) {
  switch (type) {
    case RegType::kSz:
      return !data.empty() && data.back() == '\0';
    case RegType::kDword:
      return data.size() == 4;
    case RegType::kBinary:
      return data.size() <= std::numeric_limits<uint32_t>::max();
  }
  return false;
}

RegKeyEntry* RegHive::findKey(std::string_view path) {
  const auto it = std::find_if(keys.begin(), keys.end(), [&](const RegKeyEntry& k) {
    return platform::equalsIgnoringAsciiCase(k.path, path);
  });
  return it != keys.end() ? &*it : nullptr;
}

RegKeyEntry& RegHive::ensureKey(const std::string& path) {
  for (size_t end = path.find(kSeparator); end != std::string::npos;
       end = path.find(kSeparator, end + 1)) {
    if (findKey(std::string_view(path).substr(0, end)) == nullptr) {
      keys.push_back({path.substr(0, end), {}});
    }
  }
  if (RegKeyEntry* key = findKey(path)) return *key;
  keys.push_back({path, {}});
  return keys.back();
}

RegValueEntry* findValue(RegKeyEntry& key, std::string_view name) {
  const auto it = std::find_if(key.values.begin(), key.values.end(), [&](const RegValueEntry& v) {
    return platform::equalsIgnoringAsciiCase(v.name, name);
  });
  return it != key.values.end() ? &*it : nullptr;
}

std::optional<RegHive> decodeHive(std::string_view file) {
  if (file.empty()) return RegHive{};
  const std::optional<std::string_view> body = platform::unseal(kHiveMagic, file);
  if (!body) return std::nullopt;
  platform::ByteReader in(*body);
  RegHive hive;
  uint32_t keyCount = 0;
  if (!in.u32(keyCount)) return std::nullopt;
  for (uint32_t k = 0; k < keyCount; ++k) {
    std::string_view path;
    uint32_t valueCount = 0;
    if (!in.name(path) || !validKeyPath(path) || hive.findKey(path) != nullptr ||
        !in.u32(valueCount)) {
      return std::nullopt;
    }
    RegKeyEntry key{std::string(path), {}};
    for (uint32_t v = 0; v < valueCount; ++v) {
      std::string_view name;
      uint32_t type = 0;
      uint32_t size = 0;
      std::string_view data;
      if (!in.name(name) || !validValueName(name) || findValue(key, name) != nullptr ||
          !in.u32(type) || !validType(type) || !in.u32(size) || !in.bytes(size, data) ||
          !validValueData(static_cast<RegType>(type), data)) {
        return std::nullopt;
      }
      key.values.push_back({std::string(name), static_cast<RegType>(type), std::string(data)});
    }
    hive.keys.push_back(std::move(key));
  }
  if (!in.atEnd()) return std::nullopt;
  return hive;
}

std::string encodeHive(const RegHive& hive) {
  platform::ByteWriter out;
  out.u32(static_cast<uint32_t>(hive.keys.size()));
  for (const RegKeyEntry& key : hive.keys) {
    out.name(key.path);
    out.u32(static_cast<uint32_t>(key.values.size()));
    for (const RegValueEntry& value : key.values) {
      out.name(value.name);
      out.u32(static_cast<uint32_t>(value.type));
      out.u32(static_cast<uint32_t>(value.data.size()));
      out.bytes(value.data);
    }
  }
  return platform::seal(kHiveMagic, out.data());
}

}  // namespace kesto::standins
