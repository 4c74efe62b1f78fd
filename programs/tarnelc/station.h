// The station loop (--loop): the prepared job board after board on each port. A
// station waits, saying nothing, until a device answers (a query every
// kProbePeriodMs), runs the board and logs it, shows its line ("Board 3: Operation
// completed successfully!"), waits until the device stops answering (the board taken
// off) and starts again. The first stop signal ends every station after its board in
// progress and ends a wait at once; the totals follow, per port and overall for
// several ports ("LPT2: Boards: 4 passed, 1 failed"), overall alone for one.
#pragma once

#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "programs/tarnelc/exit_codes.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/run_log.h"
#include "programs/tarnelc/run_view.h"
#include "programs/tarnelc/station_observer.h"

namespace tarnelc {

// How often a waiting station asks whether a device answers.
constexpr int kProbePeriodMs = 300;

// A board's line: its number on the station and its serial number if it took one, then
// what its run ended with (its message); one line however many the message has.
std::string boardLine(int number, const BoardFacts& board);

// Needs the library started and the run prepared. A station on each port, on a thread
// of its own when there are several (-l 1,2,3 or -l all). Success when every board
// passed; kRunFailed when one failed or a port could not be had. observer, when given,
// follows every station.
ExitCode runStations(const std::vector<std::string>& cables, const Options& options,
                     const KestoPreparedRun& run, const RunLog* log,
                     StationObserver* observer = nullptr);

}  // namespace tarnelc
