#include "kesto/engine/port_hold.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kesto::engine {
namespace {

std::mutex heldMutex;
std::vector<int> held;  // base addresses of the ports in use

}  // namespace

PortHold::PortHold(int portBase) : base_(portBase) {
  const std::lock_guard lock(heldMutex);
  taken_ = std::find(held.begin(), held.end(), base_) == held.end();
  if (taken_) held.push_back(base_);
}

PortHold::~PortHold() {
  if (!taken_) return;
  const std::lock_guard lock(heldMutex);
  held.erase(std::find(held.begin(), held.end(), base_));
}

}  // namespace kesto::engine
