// The parallel ports the library found, and the port a command line names by its
// device file or base address.
#pragma once

#include <optional>
#include <string>

#include "programs/tarnelc/exit_codes.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/output.h"

namespace tarnelc {

// One result line per claimed port, "LPT1 0x378" with its parportN and device file when
// it has them,
// then one per port left out, with who holds it and why; a failure when none was
// claimed.
ExitCode listPorts(Output& sink);

// The LPT number of the claimed port whose device file (/dev/parportN) or base address
// (0x378) the given text names; nothing when no claimed port has it.
std::optional<int> portNamed(const std::string& given);
// What is said when a port named ("-P 0x278", "LPT2") is not a claimed one.
std::string unclaimedPortText(const std::string& named);

// The one claimed port a command line names, -P's or -l's (LPT1 unless given); nothing,
// with the problem told on out, when no claimed port is there. The library started.
std::optional<int> portToRun(const Options& options, Output& out);

// True when the library claimed a real port (ppdev or direct I/O), not virtual ones.
bool drivesRealPorts();

}  // namespace tarnelc
