#include "kesto/engine/device_names.h"

#include <cstdio>

namespace kesto::engine {
namespace {
// By device kind (signature >> 2); every other kind is unknown.
constexpr const char* kNameFormats[] = {
    "Vantrel QM4870 (Rev %d)",
    "Orsel KT (Rev %d)",
};
constexpr const char* kUnknownFormat = "Unknown device (Rev %d)";
}  // namespace

void formatDeviceName(uint8_t signature, char* buffer, size_t size) {
  const unsigned kind = signature >> 2;
  const char* format =
      kind < sizeof kNameFormats / sizeof kNameFormats[0] ? kNameFormats[kind] : kUnknownFormat;
  std::snprintf(buffer, size, format, signature & 3);
}

}  // namespace kesto::engine
