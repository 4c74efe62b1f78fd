#include "vtarget/port_trace.h"

namespace kesto::vtarget {

std::vector<PortAccess> PortTrace::accesses() const {
  std::vector<PortAccess> out;
  out.reserve(size_);
  const size_t first = (next_ + kCapacity - size_) % kCapacity;
  for (size_t i = 0; i < size_; ++i) out.push_back(ring_[(first + i) % kCapacity]);
  return out;
}

}  // namespace kesto::vtarget
