// What the device keeps between sessions, and its state file: a header (magic,
// version, size), the flash, lock bits, signature and the last session's statistics,
// and a CRC-32 over all of it, so that a damaged file is refused, never half-read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vtarget/device_facts.h"
#include "vtarget/lock_bits.h"
#include "vtarget/statistics.h"

namespace kesto::vtarget {

using Flash = std::array<uint8_t, kFlashSize>;

struct DeviceState {
  DeviceState() { flash.fill(0xFF); }
  Flash flash;
  uint8_t lockBits = kLockBitsErased;  // wire sense
  uint8_t signature = kDefaultSignature;
  Statistics statistics;
};

constexpr size_t kStateHeaderSize = 16;
constexpr size_t kStateFileSize = kStateHeaderSize + kFlashSize + 4 + 8 * kStatisticFields + 4;

std::vector<uint8_t> encodeState(const DeviceState& state);
// False, with the reason, when bytes are not a whole, undamaged state of this version.
bool decodeState(const std::vector<uint8_t>& bytes, DeviceState& state, std::string& error);

// True when path is a regular file that holds something other than a state file:
// neither empty nor beginning as a state file of any version does (damaged or not).
bool holdsOtherThanState(const std::string& path);

enum class LoadResult { loaded, missing, refused };
LoadResult loadState(const std::string& path, DeviceState& state, std::string& error);

// Replaces the file atomically; durable syncs it to disk before the rename.
bool saveState(const std::string& path, const DeviceState& state, bool durable, std::string& error);

}  // namespace kesto::vtarget
