// The device information query: lock bits, then signature and name, by two short
// transactions without progress reports.
#pragma once

#include <cstdint>
#include <string>

namespace kesto::dialog {

struct DeviceInfo {
  bool ok = false;
  std::string failure;     // when not ok: the text the user is shown
  uint32_t lockBits = 0;   // when ok
  uint32_t signature = 0;  // when ok
  std::string name;        // when ok
  bool readLocked() const { return (lockBits & 1u) != 0; }
};

DeviceInfo queryDevice(int portBase, float clockHz);

}  // namespace kesto::dialog
