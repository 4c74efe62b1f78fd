#include "kesto/dialog/settings.h"

#include <cstring>

#include "standins/registry.h"

namespace kesto::dialog {
namespace {

using standins::RegistryKey;
using standins::RegType;

constexpr const char* kHexFileValue = "LastUsedHexFile";
constexpr const char* kPortValue = "LastUsedPPort";
constexpr const char* kClockValue = "LastUsedClkFreq";

}  // namespace

RememberedSettings loadSettings() {
  RememberedSettings settings;
  const std::optional<RegistryKey> key = RegistryKey::open(kSettingsKey);
  if (!key) return settings;
  settings.hexFile = key->queryString(kHexFileValue).value_or("");
  settings.port = static_cast<uint16_t>(key->queryDword(kPortValue).value_or(0));
  settings.clockMHz = 0.0f;
  // Four bytes of a float; any other length is unreadable.
  if (const auto bytes = key->query(kClockValue, RegType::kBinary);
      bytes && bytes->size() == sizeof settings.clockMHz) {
    std::memcpy(&settings.clockMHz, bytes->data(), sizeof settings.clockMHz);
  }
  return settings;
}

void storeSettings(const std::optional<std::string>& hexFile, int port, float clockMHz) {
  const std::optional<RegistryKey> key = RegistryKey::create(kSettingsKey);
  if (!key) return;
  if (hexFile) key->setString(kHexFileValue, *hexFile);
  if (port != 0) key->setDword(kPortValue, static_cast<uint32_t>(port));
  if (clockMHz != 0.0f) key->set(kClockValue, RegType::kBinary, &clockMHz, sizeof clockMHz);
}

}  // namespace kesto::dialog
