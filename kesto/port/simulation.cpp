#include "kesto/port/simulation.h"

#include <atomic>

#include "kesto/kesto.h"

namespace kesto::port {
namespace {
std::atomic<int> simulationFlag{0};
}

bool simulationMode() {
  return simulationFlag.load(std::memory_order_relaxed) != 0;
}

}  // namespace kesto::port

extern "C" int kestoSetSimulationMode(int flag) {
  kesto::port::simulationFlag.store(flag, std::memory_order_relaxed);
  return flag;
}
