// The prepared run on the board of one cable as that board's: timed, and its record logged.
#pragma once

#include <string>

#include "kesto/kesto.h"
#include "programs/tarnelc/output.h"
#include "programs/tarnelc/run_log.h"
#include "programs/tarnelc/run_view.h"

namespace tarnelc {

// KESTO_RUN_*. With a log, the board's record is appended; a record that cannot be
// written is told on out and fails a run that succeeded, the view's board with it.
// found: what a probe of the board has just found, taken in place of the run's query.
int runBoard(const KestoPreparedRun& run, const std::string& cable, RunView& view, const RunLog* log,
             Output& out, const KestoDeviceReport* found = nullptr);

}  // namespace tarnelc
