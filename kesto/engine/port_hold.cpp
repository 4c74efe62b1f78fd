#include "kesto/engine/port_hold.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "kesto/engine/parallel_port_pins.h"

namespace kesto::engine {
namespace {

std::mutex heldMutex;
std::vector<std::string> held;  // the keys of the links in use

}  // namespace

PortHold::PortHold(std::string key) : key_(std::move(key)) {
  const std::lock_guard lock(heldMutex);
  taken_ = std::find(held.begin(), held.end(), key_) == held.end();
  if (taken_) held.push_back(key_);
}

PortHold::PortHold(int portBase) : PortHold(parallelPortKey(portBase)) {}

PortHold::~PortHold() {
  if (!taken_) return;
  const std::lock_guard lock(heldMutex);
  held.erase(std::find(held.begin(), held.end(), key_));
}

}  // namespace kesto::engine
