// The registry's content as held in its store file, and the file's layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standins/registry.h"

namespace kesto::standins {

struct RegValueEntry {
  std::string name;
  RegType type;
  std::string data;
};

struct RegKeyEntry {
  std::string path;
  std::vector<RegValueEntry> values;
};

struct RegHive {
  std::vector<RegKeyEntry> keys;

  // Lookups by name without regard to ASCII case; null when absent.
  RegKeyEntry* findKey(std::string_view path);
  // The key, entered with its missing parents when absent.
  RegKeyEntry& ensureKey(const std::string& path);
};

RegValueEntry* findValue(RegKeyEntry& key, std::string_view name);

// Rules that keys and values must meet, both from callers and in the file.
bool validKeyPath(std::string_view path);
bool validValueName(std::string_view name);
bool validValueData(RegType type, std::string_view data);

// The first line of a store file, sealed with its body.
inline constexpr std::string_view kHiveMagic = "kesto registry 1\n";

// The hive in a store file; nullopt when the file is damaged. An empty file is an
// empty hive.
std::optional<RegHive> decodeHive(std::string_view file);
std::string encodeHive(const RegHive& hive);

}  // namespace kesto::standins
