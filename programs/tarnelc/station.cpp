#include "programs/tarnelc/station.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "programs/tarnelc/board_run.h"
#include "programs/tarnelc/boards.h"
#include "programs/tarnelc/device_probe.h"
#include "programs/tarnelc/output_check.h"
#include "programs/tarnelc/station_output.h"
#include "programs/tarnelc/stop_signals.h"

namespace tarnelc {
namespace {

struct Totals {
  int passed = 0;
  int failed = 0;
  bool portFound = true;
};

// Queries the port until a device answers there (answering) or no longer does; the
// last query's finding, or nothing when a stop signal came first. A port that is not
// there ends the wait.
std::optional<Probe> awaitDevice(const std::string& port, float clockMHz, bool answering) {
  while (stopSignals() == 0) {
    Probe probe = probeDevice(port, clockMHz);
    if (probe.presence == Presence::kNoPort ||
        (probe.presence == Presence::kAnswers) == answering) {
      return probe;
    }
    if (waitForStop(kProbePeriodMs)) break;
  }
  return std::nullopt;
}

Totals runStation(const KestoPreparedRun& run, const std::string& port, const Options& options, const RunLog* log,
                  StationOutput& out) {
  Totals totals;
  for (int board = 1;; ++board) {
    const std::optional<Probe> found = awaitDevice(port, options.clockMHz, true);
    if (!found) break;
    if (found->presence == Presence::kNoPort) {
      out.problem(found->problem);
      out.showKept();
      totals.portFound = false;
      break;
    }
    RunView view(options, out, port);
    const bool passed = runBoard(run, port, view, log, out) == KESTO_RUN_SUCCEEDED;
    out.boardEnded(boardLine(board, view.board()), passed);
    ++(passed ? totals.passed : totals.failed);
    if (stopSignals() > 0 || !awaitDevice(port, options.clockMHz, false)) break;
  }
  return totals;
}

std::string portPrefix(const std::string& cable) {
  return boardName(cable) + ": ";
}

std::string totalsLine(const Totals& totals) {
  return "Boards: " + std::to_string(totals.passed) + " passed, " + std::to_string(totals.failed) +
         " failed";
}

void showResult(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  flushStream(stdout);
}

}  // namespace

std::string boardLine(int number, const BoardFacts& board) {
  std::string line = "Board " + std::to_string(number);
  if (board.serial) line += ", serial number " + std::to_string(*board.serial);
  line += ": " + board.message;
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

ExitCode runStations(const std::vector<std::string>& ports, const Options& options,
                     const KestoPreparedRun& run, const RunLog* log) {
  const bool several = onSeveralBoards(options);
  std::mutex screen;
  std::vector<std::unique_ptr<StationOutput>> outs;
  for (const std::string& port : ports) {
    outs.push_back(std::make_unique<StationOutput>(screen, several ? portPrefix(port) : "",
                                                   options.quiet, options.yes));
  }
  std::vector<Totals> totals(ports.size());
  std::vector<std::thread> stations;
  for (size_t slot = 0; slot < ports.size(); ++slot) {
    stations.emplace_back(
        [&, slot] { totals[slot] = runStation(run, ports[slot], options, log, *outs[slot]); });
  }
  for (std::thread& station : stations) station.join();
  Totals all;
  for (size_t slot = 0; slot < ports.size(); ++slot) {
    if (several) showResult(portPrefix(ports[slot]) + totalsLine(totals[slot]));
    all.passed += totals[slot].passed;
    all.failed += totals[slot].failed;
    all.portFound = all.portFound && totals[slot].portFound;
  }
  showResult(totalsLine(all));
  return all.failed == 0 && all.portFound ? kSuccess : kRunFailed;
}

}  // namespace tarnelc
