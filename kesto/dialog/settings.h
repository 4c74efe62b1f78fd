// The settings the dialog remembers between runs, in the user's registry store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kesto::dialog {

constexpr const char* kSettingsKey = "SOFTWARE\\Vantrel\\Parallel Port SPI Programmer";

// What a start without a file, port or clock falls back on. A missing key and a key
// without the value give different defaults; nothing here ever reports a failure.
struct RememberedSettings {
  std::string hexFile;        // empty without key or value
  uint16_t port = 1;          // 1 without the key, 0 without the value
  float clockMHz = 14.7456f;  // 14.7456 without the key, 0.0 without the value
};

RememberedSettings loadSettings();

// Writes the file name when given, the port when not 0 and the clock when not 0.0.
// Failures are silent.
void storeSettings(const std::optional<std::string>& hexFile, int port, float clockMHz);

}  // namespace kesto::dialog
