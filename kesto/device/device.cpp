#include "kesto/device/device.h"

#include <cstdio>
#include <iterator>

namespace kesto::device {
namespace {

// By device kind (signature >> 2); every other kind is unknown.
constexpr const char* kNames[] = {
    "Vantrel QM4870",
    "Orsel KT",
};
constexpr const char* kUnknownName = "Unknown device";

}  // namespace

bool isKnownKind(uint8_t signature) {
  return (signature >> 2) < std::size(kNames);
}

void formatDeviceName(uint8_t signature, char* buffer, size_t size) {
  const char* name = isKnownKind(signature) ? kNames[signature >> 2] : kUnknownName;
  std::snprintf(buffer, size, "%s (Rev %d)", name, signature & 3);
}

}  // namespace kesto::device
