#include "programs/tarnelc/station.h"

#include <algorithm>
#include <chrono>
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

// A board's run as its station's observer follows it.
class StationWatch : public RunWatch {
 public:
  StationWatch(StationObserver& observer, const std::string& port) : observer_(observer), port_(port) {}
  void progress(const char* step, int percent, double seconds) override {
    observer_.progress(port_, step, percent, seconds);
  }
  void serial(uint64_t number) override { observer_.serial(port_, number); }

 private:
  StationObserver& observer_;
  const std::string port_;
};

// Tells nothing to nobody: a station without an observer.
class Unobserved : public StationObserver {
 public:
  void waiting(const std::string&, int) override {}
  void boardStarted(const std::string&, int) override {}
  void progress(const std::string&, const char*, int, double) override {}
  void serial(const std::string&, uint64_t) override {}
  void boardEnded(const std::string&, const BoardFacts&, bool, double) override {}
  void stopped(const std::string&) override {}
};

StationTotals runStation(const KestoPreparedRun& run, const std::string& port,
                         const Options& options, const RunLog* log, StationLines& out,
                         StationObserver& observer, Boards boards) {
  const bool waits = boards == Boards::kOneAfterAnother;
  StationTotals totals;
  for (int board = 1;; ++board) {
    std::optional<Probe> found;
    if (waits) {
      observer.waiting(port, board - 1);
      found = awaitDevice(port, options.clockMHz, true);
      if (!found) break;
      if (found->presence == Presence::kNoPort) {
        out.problem(found->problem);
        out.showKept();
        totals.portFound = false;
        break;
      }
    }
    observer.boardStarted(port, board);
    StationWatch watch(observer, port);
    RunView view(options, out, port, &watch);
    const auto start = std::chrono::steady_clock::now();
    const bool passed =
        runBoard(run, port, view, log, out, found ? &found->report : nullptr) ==
        KESTO_RUN_SUCCEEDED;
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    out.boardEnded(boardLine(board, view.board()), passed);
    observer.boardEnded(port, view.board(), passed, seconds.count());
    ++(passed ? totals.passed : totals.failed);
    if (!waits || stopSignals() > 0 || !awaitDevice(port, options.clockMHz, false)) break;
  }
  observer.stopped(port);
  return totals;
}

std::string portPrefix(const std::string& cable) {
  return boardName(cable) + ": ";
}

std::string totalsLine(const StationTotals& totals) {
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

std::vector<StationTotals> runEveryStation(const std::vector<std::string>& cables,
                                           const Options& options, const KestoPreparedRun& run,
                                           const RunLog* log,
                                           const std::vector<StationLines*>& lines,
                                           Boards boards, StationObserver* observer) {
  Unobserved unobserved;
  StationObserver& follower = observer != nullptr ? *observer : unobserved;
  std::vector<StationTotals> totals(cables.size());
  std::vector<std::thread> stations;
  for (size_t slot = 0; slot < cables.size(); ++slot) {
    stations.emplace_back([&, slot] {
      totals[slot] =
          runStation(run, cables[slot], options, log, *lines[slot], follower, boards);
    });
  }
  for (std::thread& station : stations) station.join();
  return totals;
}

ExitCode runStations(const std::vector<std::string>& ports, const Options& options,
                     const KestoPreparedRun& run, const RunLog* log, StationObserver* observer) {
  const bool several = onSeveralBoards(options);
  std::mutex screen;
  std::vector<std::unique_ptr<StationOutput>> outs;
  std::vector<StationLines*> lines;
  for (const std::string& port : ports) {
    outs.push_back(std::make_unique<StationOutput>(screen, several ? portPrefix(port) : "",
                                                   options.quiet, options.yes));
    lines.push_back(outs.back().get());
  }
  const std::vector<StationTotals> totals =
      runEveryStation(ports, options, run, log, lines, Boards::kOneAfterAnother, observer);
  StationTotals all;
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
