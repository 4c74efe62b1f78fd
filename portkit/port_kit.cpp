#include "portkit/port_kit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "portkit/driver.h"
#include "portkit/real_ports.h"
#include "portkit/registers.h"
#include "portkit/virtual_port.h"

namespace kesto::portkit {
namespace {

class ClosedRegisters final : public RegisterAccess {
 public:
  uint8_t in(uint16_t) override { return 0xFF; }
  void out(uint16_t, uint8_t) override {}
};

struct Kit {
  std::unique_ptr<Driver> driver;
  // As found when the driver was last opened.
  std::vector<PortEntry> ports;
  std::vector<LeftOutPort> leftOut;
  size_t current = 0;  // index into ports
};

// The kit is asked from several threads at once (one transaction per port); its
// opening, closing and port selection take turns. The register access of the SPI
// link only loads the open backend's pointer: no lock on the wire's path.
ClosedRegisters closedRegisters;
std::mutex kitMutex;
Kit kit;
std::atomic<RegisterAccess*> active{&closedRegisters};

// Selection and address under kitMutex, held by the caller.
void selectPort(int n) {
  if (kit.driver != nullptr && n >= 1 && n <= static_cast<int>(kit.ports.size())) {
    kit.current = static_cast<size_t>(n - 1);
  }
}

uint16_t current() {
  return kit.current < kit.ports.size() ? kit.ports[kit.current].base : 0;
}

void report(const std::string& line) {
  std::fprintf(stderr, "kesto: %s\n", line.c_str());
}

// Set at all, the variable asks for virtual ports: one that names no state file is
// refused there, never taken as leave to drive the real ones.
std::unique_ptr<Driver> openBackend(std::vector<LeftOutPort>& leftOut) {
  const char* stateFile = std::getenv("KESTO_VIRTUAL_TARGET");
  if (stateFile != nullptr) {
    const char* options = std::getenv("KESTO_VIRTUAL_OPTIONS");
    const char* trace = std::getenv("KESTO_VIRTUAL_TRACE");
    std::vector<std::string> held;
    std::string error;
    std::unique_ptr<Driver> driver = openVirtualPort(stateFile, options != nullptr ? options : "",
                                                     held, error, trace != nullptr ? trace : "");
    for (const std::string& line : held) report(line);
    if (driver == nullptr && !error.empty()) report(error);
    return driver;
  }
  std::unique_ptr<Driver> driver = openRealPorts(leftOut);
  for (const LeftOutPort& port : leftOut) {
    report("parport" + std::to_string(port.parport) + " left out: " + port.reason);
  }
  return driver;
}

}  // namespace

void createState() {
  const std::lock_guard lock(kitMutex);
  active.store(&closedRegisters);
  kit = Kit{};
}

bool driverOpen() {
  const std::lock_guard lock(kitMutex);
  return kit.driver != nullptr;
}

bool openDriver() {
  const std::lock_guard lock(kitMutex);
  if (kit.driver != nullptr) return true;
  kit.ports.clear();
  kit.leftOut.clear();
  kit.current = 0;
  kit.driver = openBackend(kit.leftOut);
  if (kit.driver == nullptr) return false;
  kit.ports = kit.driver->ports();
  active.store(kit.driver.get());
  return true;
}

void closeDriver() {
  const std::lock_guard lock(kitMutex);
  if (kit.driver == nullptr) return;
  std::string error;
  if (!kit.driver->close(error)) {
    report(error);
    return;
  }
  active.store(&closedRegisters);
  kit.driver.reset();
}

uint8_t readPortByte(uint16_t address) {
  return registers().in(address);
}

void writePortByte(uint16_t address, uint8_t value) {
  registers().out(address, value);
}

int parPortCount() {
  const std::lock_guard lock(kitMutex);
  return static_cast<int>(kit.ports.size());
}

void selectParPort(int n) {
  const std::lock_guard lock(kitMutex);
  selectPort(n);
}

uint16_t currentBaseAddress() {
  const std::lock_guard lock(kitMutex);
  return current();
}

uint16_t selectAndGetBaseAddress(int n) {
  const std::lock_guard lock(kitMutex);
  selectPort(n);
  return current();
}

uint16_t claimedPortBase(int n) {
  const std::lock_guard lock(kitMutex);
  if (n < 1 || static_cast<size_t>(n) > kit.ports.size()) return 0;
  return kit.ports[static_cast<size_t>(n - 1)].base;
}

bool portInfo(int n, PortInfo& info) {
  const std::lock_guard lock(kitMutex);
  if (n < 1) return false;
  const auto index = static_cast<size_t>(n - 1);
  if (index < kit.ports.size()) {
    const PortEntry& entry = kit.ports[index];
    info = {n, entry.access, entry.base, entry.parport, "this process", {}};
    return true;
  }
  if (index - kit.ports.size() >= kit.leftOut.size()) return false;
  const LeftOutPort& left = kit.leftOut[index - kit.ports.size()];
  info = {0, Access::kNone, left.base, left.parport, left.holder, left.reason};
  return true;
}

RegisterAccess& registers() {
  return *active.load(std::memory_order_acquire);
}

}  // namespace kesto::portkit
