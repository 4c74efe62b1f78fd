// --doctor and --pinout: what a first bench needs before its first run.
#pragma once

#include "programs/tarnelc/exit_codes.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/output.h"

namespace tarnelc {

// The machine's checks and the line check on the port the options name, each finding
// with the command that mends it; success when a device answered.
ExitCode runDoctor(const Options& options, Output& out);

// The table of the cable the options name: the parallel port's unless --cable names
// another kind.
ExitCode showPinout(const Options& options, Output& out);

}  // namespace tarnelc
