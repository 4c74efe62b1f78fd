// --doctor and --pinout: what a first bench needs before its first run.
#pragma once

#include "programs/tarnelc/exit_codes.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/output.h"

namespace tarnelc {

// The machine's checks and the line check on the port the options name, each finding
// with the command that mends it; success when a device answered.
ExitCode runDoctor(const Options& options, Output& out);

// The cable's table.
ExitCode showPinout(Output& out);

}  // namespace tarnelc
