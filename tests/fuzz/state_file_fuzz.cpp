// Any bytes to the virtual target's state-file loader: no crash, no bad access, no
// leak. A first byte of 0 gives the rest as a file, read as the target reads it; any
// other makes a state of the rest and its file, whose checksum is right, so that the
// checks behind the checksum are reached. A state that loads is one a device can
// have, and saves back to the same bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vtarget/device_state.h"
#include "vtarget/lock_bits.h"
#include "vtarget/statistics.h"

namespace {

using kesto::vtarget::DeviceState;

void check(bool holds) {
  if (!holds) std::abort();
}

// The input as a file, in memory; its path as the loader takes one.
const std::string& memoryFile(int& fd) {
  static const int file = memfd_create("state", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(file);
  check(file >= 0);
  fd = file;
  return path;
}

// A state made of the input: lock bits, signature, every statistic, then the flash.
// Encoded, it carries a correct checksum, so decoding reaches the checks behind it.
DeviceState stateOf(const uint8_t* data, size_t size) {
  DeviceState state;
  size_t at = 0;
  const auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0xFF; };
  state.lockBits = next();
  state.signature = next();
  kesto::vtarget::forEachStatistic(state.statistics, [&](const std::string&, uint64_t& value) {
    value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | next();
  });
  for (uint8_t& byte : state.flash) byte = next();
  return state;
}

void checkLoaded(const DeviceState& state, const std::vector<uint8_t>& bytes) {
  check((state.lockBits & ~kesto::vtarget::kLockBitsErased) == 0);
  const uint64_t writeCycle = state.statistics.writeCycle;
  check(writeCycle == kesto::vtarget::kNotSeen || writeCycle <= 0x3F);
  check(kesto::vtarget::encodeState(state) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string error;
  DeviceState state;
  if (data[0] != 0) {
    const DeviceState made = stateOf(data + 1, size - 1);
    const std::vector<uint8_t> bytes = kesto::vtarget::encodeState(made);
    const uint64_t writeCycle = made.statistics.writeCycle;
    const bool possible = (made.lockBits & ~kesto::vtarget::kLockBitsErased) == 0 &&
                          (writeCycle == kesto::vtarget::kNotSeen || writeCycle <= 0x3F);
    check(kesto::vtarget::decodeState(bytes, state, error) == possible);
    if (possible) checkLoaded(state, bytes);
    return 0;
  }
  int fd = -1;
  const std::string& path = memoryFile(fd);
  check(ftruncate(fd, 0) == 0);
  check(pwrite(fd, data + 1, size - 1, 0) == static_cast<ssize_t>(size - 1));
  const std::vector<uint8_t> bytes(data + 1, data + size);
  const kesto::vtarget::LoadResult result = kesto::vtarget::loadState(path, state, error);
  check(result != kesto::vtarget::LoadResult::missing);
  if (result == kesto::vtarget::LoadResult::loaded) {
    checkLoaded(state, bytes);
  } else {
    check(!error.empty());
  }
  return 0;
}
