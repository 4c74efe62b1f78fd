// The machine's parallel ports as one driver: each listed port claimed through
// ppdev where its device file opens, else through direct I/O where the process has
// the rights; at most three, LPT1 first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "portkit/driver.h"

namespace kesto::portkit {

// Opens with no port when the kernel lists none. Null when ports are listed but none
// could be claimed. leftOut gets one line for each listed port that was left out.
std::unique_ptr<Driver> openRealPorts(std::vector<std::string>& leftOut);

}  // namespace kesto::portkit
