// The bytes an Intel HEX file's data records put in the device's flash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kesto::test {

constexpr std::size_t kFlashSize = 0x8000;

// One entry per flash address; empty where no record put a byte.
using Flash = std::array<std::optional<uint8_t>, kFlashSize>;

// Reads path, checking every record's checksum and that data stays inside the flash.
Flash dataRecords(const std::string& path);

}  // namespace kesto::test
