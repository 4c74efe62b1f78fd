// Several boards at once (-l 1,2,3, -l all or --cable given more than once): the same
// job on each board, one thread per board, each with its own progress line, and one result line per port at
// the end ("LPT2: Verify failed!").
#pragma once

#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "programs/tarnelc/exit_codes.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/run_log.h"

namespace tarnelc {

// The ports -l names: its list, or with "all" every port the library found.
std::vector<int> gangPorts(const Options& options);

// Needs the library started and the run prepared. Success only when every port
// succeeded; a port that fails (no device, no such port) does not stop the others.
// With a log, every port's board gets its record.
ExitCode runOnBoards(const std::vector<std::string>& cables, const Options& options,
                    const KestoPreparedRun& run, const RunLog* log);

}  // namespace tarnelc
