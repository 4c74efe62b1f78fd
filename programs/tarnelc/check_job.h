// tarnelc --check: what a run would refuse, found without touching a device or changing
// a file.
#pragma once

#include <string>

#include "programs/tarnelc/exit_codes.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/output.h"

namespace tarnelc {

// Whether a file (the log, the trace) could be opened for appending, without making or
// changing it: an
// existing file is opened for appending and closed, a missing one needs a folder this
// user may write. Empty when it could; else why not.
std::string appendProblem(const std::string& path);

// The ports the command line names, each there; the file, serial number and log have
// been checked before. Success, or the problem told and kBadInput.
ExitCode checkPorts(const Options& options, Output& console);

}  // namespace tarnelc
