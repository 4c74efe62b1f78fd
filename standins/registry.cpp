#include "standins/registry.h"

#include <cstring>

#include "platform/store_file.h"
#include "platform/stores.h"
#include "standins/registry_hive.h"

namespace kesto::standins {
namespace {

// Settings are worth a sync: a power cut must not lose the last good ones.
constexpr bool kDurable = true;

// The stored hive; nullopt when the store cannot be read. A damaged or missing file
// is an empty hive.
std::optional<RegHive> readHive() {
  std::string content;
  switch (platform::readStoreFile(platform::storePath(platform::Store::kRegistry), content)) {
    case platform::StoreRead::kOk:
      return decodeHive(content).value_or(RegHive{});
    case platform::StoreRead::kMissing:
      return RegHive{};
    case platform::StoreRead::kRefused:
      break;
  }
  return std::nullopt;
}

// Applies change to the stored hive (a damaged one counts as empty) and writes it back.
template <typename Change>
bool updateHive(Change change) {
  const std::string path = platform::storePath(platform::Store::kRegistry);
  if (path.empty()) return false;
  return platform::updateStoreFile(path, kDurable, [&](std::string& content) {
    RegHive hive = decodeHive(content).value_or(RegHive{});
    change(hive);
    content = encodeHive(hive);
    return true;
  });
}

}  // namespace

std::optional<RegistryKey> RegistryKey::open(const std::string& path) {
  if (!validKeyPath(path)) return std::nullopt;
  std::optional<RegHive> hive = readHive();
  if (!hive || hive->findKey(path) == nullptr) return std::nullopt;
  return RegistryKey(path);
}

std::optional<RegistryKey> RegistryKey::create(const std::string& path) {
  if (!validKeyPath(path)) return std::nullopt;
  if (std::optional<RegistryKey> existing = open(path)) return existing;
  if (!updateHive([&](RegHive& hive) { hive.ensureKey(path); })) return std::nullopt;
  return RegistryKey(path);
}

std::optional<std::vector<uint8_t>> RegistryKey::query(const std::string& name,
                                                       RegType type) const {
  std::optional<RegHive> hive = readHive();
  if (!hive) return std::nullopt;
  RegKeyEntry* key = hive->findKey(path_);
  if (key == nullptr) return std::nullopt;
  const RegValueEntry* value = findValue(*key, name);
  if (value == nullptr || value->type != type) return std::nullopt;
  return std::vector<uint8_t>(value->data.begin(), value->data.end());
}

std::optional<std::string> RegistryKey::queryString(const std::string& name) const {
  const std::optional<std::vector<uint8_t>> data = query(name, RegType::kSz);
  if (!data) return std::nullopt;
  const char* text = reinterpret_cast<const char*>(data->data());
  return std::string(text, ::strnlen(text, data->size()));
}

std::optional<uint32_t> RegistryKey::queryDword(const std::string& name) const {
  const std::optional<std::vector<uint8_t>> data = query(name, RegType::kDword);
  if (!data) return std::nullopt;
  const std::vector<uint8_t>& b = *data;
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

bool RegistryKey::set(const std::string& name, RegType type, const void* data, size_t size) const {
  if (data == nullptr && size != 0) return false;
  const std::string bytes = size != 0 ? std::string(static_cast<const char*>(data), size) : "";
  if (!validValueName(name) || !validValueData(type, bytes)) return false;
  return updateHive([&](RegHive& hive) {
    RegKeyEntry& key = hive.ensureKey(path_);
    if (RegValueEntry* value = findValue(key, name)) {
      value->type = type;
      value->data = bytes;
    } else {
      key.values.push_back({name, type, bytes});
    }
  });
}

bool RegistryKey::setString(const std::string& name, const std::string& text) const {
  return set(name, RegType::kSz, text.c_str(), text.size() + 1);
}

bool RegistryKey::setDword(const std::string& name, uint32_t value) const {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return set(name, RegType::kDword, bytes, sizeof bytes);
}

}  // namespace kesto::standins
