// The stations: the prepared job on each port's boards, a station to a port on a thread of
// its own. In the loop (--loop) a station waits, saying nothing, until a device answers
// (a probe every kProbePeriodMs, whose report the board's run takes in place of a query
// of its own), runs the board and logs it, shows its line ("Board 3: Operation completed
// successfully!"), waits until the device stops answering (the board taken off) and
// starts again. The first stop signal ends every station after its board in progress and
// ends a wait at once; the totals follow, per port and overall for several ports ("LPT2:
// Boards: 4 passed, 1 failed"), overall alone for one. A gang is stations that run their
// board once, at once.
#pragma once

#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "programs/tarnelc/exit_codes.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/run_log.h"
#include "programs/tarnelc/run_view.h"
#include "programs/tarnelc/station_lines.h"
#include "programs/tarnelc/station_observer.h"

namespace tarnelc {

// How often a waiting station asks whether a device answers.
constexpr int kProbePeriodMs = 300;

// A board's line: its number on the station and its serial number if it took one, then
// what its run ended with (its message); one line however many the message has.
std::string boardLine(int number, const BoardFacts& board);

// What a station's boards came to.
struct StationTotals {
  int passed = 0;
  int failed = 0;
  bool portFound = true;  // false: its probe found no port, and it ended there
};

// How a station takes its boards: the one on its port now (a gang's), or board after
// board, each once a device answers (the loop's).
enum class Boards { kOnce, kOneAfterAnother };

// Needs the library started and the run prepared. A station on each cable, each on a
// thread of its own and on its lines (lines[slot] for cables[slot]); observer, when
// given, follows every station. Each station's totals, in the cables' order.
std::vector<StationTotals> runEveryStation(const std::vector<std::string>& cables,
                                           const Options& options, const KestoPreparedRun& run,
                                           const RunLog* log,
                                           const std::vector<StationLines*>& lines,
                                           Boards boards, StationObserver* observer = nullptr);

// The loop: a station on each port, board after board, then the totals. Success when
// every board passed; kRunFailed when one failed or a port could not be had.
ExitCode runStations(const std::vector<std::string>& cables, const Options& options,
                     const KestoPreparedRun& run, const RunLog* log,
                     StationObserver* observer = nullptr);

}  // namespace tarnelc
