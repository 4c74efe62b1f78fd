// The doctor's look at the machine, before any port is driven: the kernel's modules,
// its parallel ports and their modes, the device files and this user's rights to
// them, who holds a port, direct I/O and real-time rights, and the virtual target's
// variables. Everything it reads goes through the system-call table.
#pragma once

#include <functional>
#include <string>

namespace kesto::portkit {

// Which check found something, in the order they run (the C interface's KESTO_CHECK_...).
enum class Check : int {
  modules = 1,
  ports,
  deviceFiles,
  holders,
  directIo,
  priority,
  virtualTarget,
  lines,
  gpioLibrary,
  gpioChips,
  gpioAccess,
  gpioLines,
  ftdiLibrary,
  ftdiAdapters,
  ftdiAccess,
  ftdiDriver,
};

enum class Severity : int {
  ok = 0,       // as it should be
  note = 1,     // worth knowing, nothing to mend
  problem = 2,  // in the way of a run; the fix says what mends it
};

struct Finding {
  Check check;
  Severity severity;
  std::string text;
  std::string fix;  // the command that mends it; empty when none does
};

using FindingSink = std::function<void(const Finding&)>;

// Runs the checks in order, handing each finding to found.
void checkMachine(const FindingSink& found);

}  // namespace kesto::portkit
