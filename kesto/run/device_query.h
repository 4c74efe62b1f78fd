// The device information query: lock bits, then signature and name, by two short
// transactions without progress reports.
#pragma once

#include <cstdint>
#include <string>

namespace kesto::run {

struct DeviceInfo {
  const char* failure = nullptr;  // the text the user is shown; null when the query succeeded
  uint32_t failedWith = 0;        // the result code of the transaction that failed
  uint32_t lockBits = 0;
  uint32_t signature = 0;
  std::string name;
  bool readLocked() const { return (lockBits & 1u) != 0; }
};

DeviceInfo queryDevice(int portBase, float clockHz);

}  // namespace kesto::run
