// One run of the job on one port, as the dialog runs it: the device query first, the
// read-lock question, the transaction or flash test, the result message, the HEX file
// written after a read, and the lock state after programming.
#pragma once

#include "programs/tarnelc/exit_codes.h"
#include "programs/tarnelc/job.h"
#include "programs/tarnelc/run_sink.h"

namespace tarnelc {

// Needs the library started (kestoInit). Everything it says goes to sink; it keeps
// no state between calls, so runs on different threads share nothing but the job.
ExitCode runOnPort(int portNumber, const Job& job, RunSink& sink);

}  // namespace tarnelc
