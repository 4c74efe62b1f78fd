// The last port accesses the device saw, with their times, for tests in the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kesto::vtarget {

enum class PortRegister : uint8_t { data, status, control };

struct PortAccess {
  PortRegister reg;
  uint8_t value;  // written, or read from the status register
  uint64_t timeNs;
  bool operator==(const PortAccess&) const = default;
};

class PortTrace {
 public:
  static constexpr size_t kCapacity = size_t{1} << 16;

  PortTrace() : ring_(kCapacity) {}
  void record(PortRegister reg, uint8_t value, uint64_t timeNs) {
    ring_[next_] = {reg, value, timeNs};
    next_ = (next_ + 1) % kCapacity;
    if (size_ < kCapacity) ++size_;
  }
  // Oldest first; at most kCapacity, the newest ones.
  std::vector<PortAccess> accesses() const;
  void clear() { next_ = size_ = 0; }

 private:
  std::vector<PortAccess> ring_;
  size_t next_ = 0;
  size_t size_ = 0;
};

}  // namespace kesto::vtarget
