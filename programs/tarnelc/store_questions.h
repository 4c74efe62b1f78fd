// tarnelc's questions of the production store: --report, --history, --export csv,
// --import-log and --series-reclaim, answered on standard output.
#pragma once

#include "programs/tarnelc/exit_codes.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/output.h"

namespace tarnelc {

ExitCode askStore(const Options& options, Output& console);

}  // namespace tarnelc
