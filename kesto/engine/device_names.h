// Device names from the signature byte: the kind in bits 7..2, the revision in 1..0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesto::engine {

// Formats the device's name into buffer (size bytes).
void formatDeviceName(uint8_t signature, char* buffer, size_t size);

}  // namespace kesto::engine
