#include "kesto/library/simulation.h"

#include <atomic>

#include "kesto/kesto.h"

namespace kesto::library {
namespace {
std::atomic<int> simulationFlag{0};
}

bool simulationMode() {
  return simulationFlag.load(std::memory_order_relaxed) != 0;
}

}  // namespace kesto::library

extern "C" int kestoSetSimulationMode(int flag) {
  kesto::library::simulationFlag.store(flag, std::memory_order_relaxed);
  return flag;
}
