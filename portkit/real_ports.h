// The machine's parallel ports as one driver: each listed port claimed through
// ppdev where its device file opens, else through direct I/O where the process has
// the rights; at most three, LPT1 first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "portkit/driver.h"

namespace kesto::portkit {

// A port the kernel lists that was not claimed.
struct LeftOutPort {
  int parport;         // N of parportN
  uint16_t base;       // 0 when it has no usable base address
  std::string reason;  // why
  std::string holder;  // who holds it, as far as known; empty when nobody does
};

// Opens with no port when the kernel lists none. Null when ports are listed but none
// could be claimed. leftOut gets each listed port that was left out, lowest first.
std::unique_ptr<Driver> openRealPorts(std::vector<LeftOutPort>& leftOut);

}  // namespace kesto::portkit
