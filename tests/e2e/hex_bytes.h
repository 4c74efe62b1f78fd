// Intel HEX files of the tests: the bytes a file's data records put in the device's
// flash, and the text of a file that holds given bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kesto::test {

constexpr std::size_t kFlashSize = 0x8000;

// One entry per flash address; empty where no record put a byte.
using Flash = std::array<std::optional<uint8_t>, kFlashSize>;

// Reads path, checking every record's checksum and that data stays inside the flash.
Flash dataRecords(const std::string& path);

// Bytes at their addresses, as a test image is written down.
using Blocks = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;

// Intel HEX text of the blocks, 16 bytes a record, with the end record.
std::string hexText(const Blocks& blocks);

}  // namespace kesto::test
