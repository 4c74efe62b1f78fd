// The parallel ports the kernel lists under /proc/sys/dev/parport.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesto::portkit {

struct ListedPort {
  int number;     // N of parportN
  uint16_t base;  // 0 when the base address is missing or unusable
};

// The listed ports by number, lowest first; empty when the kernel lists none.
std::vector<ListedPort> listParports();

// The device the kernel names as holding parportN now (devices/active), such as "lp"
// or "ppdev0"; empty when none does or the entry cannot be read.
std::string activeDevice(int number);

// The devices registered on parportN (its devices folder but "active"): the printer
// driver, each open ppdev file; empty when none or unreadable.
std::vector<std::string> registeredDevices(int number);

// The first number of a base-addr entry (decimal), when it is a base address whose
// three registers fit below 0x10000; otherwise 0.
uint16_t parseBaseAddress(const std::string& content);

}  // namespace kesto::portkit
