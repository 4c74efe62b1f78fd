/*
 * Splits a signature byte into device kind and revision; the kind picks a format string by table
 * index and the revision fills in its number.
 */
#include "kesto/device/device.h"

#include <cstdio>
#include <iterator>

namespace kesto::device {
namespace {

// By device kind (signature >> 2); every other kind is unknown.
constexpr const char* kNameFormats[] = {
    "Vantrel QM4870 (Rev %d)",
    "Orsel KT (Rev %d)",
};
constexpr const char* kUnknownFormat = "Unknown device (Rev %d)";

}  // namespace

bool isKnownKind(uint8_t signature) {
  return (signature >> 2) < std::size(kNameFormats);
}

void formatDeviceName(uint8_t signature, char* buffer, size_t size) {
  // Signature 5 is kind 1, revision 1: "Orsel KT (Rev 1)". From 8 up the kind is unknown.
  const char* format = isKnownKind(signature) ? kNameFormats[signature >> 2] : kUnknownFormat;
  std::snprintf(buffer, size, format, signature & 3);
}

}  // namespace kesto::device
