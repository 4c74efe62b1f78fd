// The parallel ports the library found.
#pragma once

#include "programs/tarnelc/exit_codes.h"
#include "programs/tarnelc/output.h"

namespace tarnelc {

// The base address of port number (1 = LPT1), or 0 when there is no such port.
int portBase(int number);

// One result line per port: "LPT1 0x378"; a failure when there is none.
ExitCode listPorts(Output& sink);

}  // namespace tarnelc
