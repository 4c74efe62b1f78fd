#include "programs/tarnelc/gang.h"

#include "programs/tarnelc/gang_board.h"
#include "programs/tarnelc/ports.h"
#include "programs/tarnelc/station.h"

namespace tarnelc {

std::vector<int> gangPorts(const Options& options) {
  if (!options.allPorts) return options.gangPorts;
  // A port left out (held by another process) has no address and is not found.
  std::vector<int> ports;
  for (int n = 1; n <= kestoGetNumParPorts(); ++n) {
    if (kestoGetClaimedPortBase(n) != 0) ports.push_back(n);
  }
  return ports;
}

ExitCode runOnBoards(const std::vector<std::string>& ports, const Options& options,
                    const KestoPreparedRun& run, const RunLog* log) {
  GangBoard board(ports, options.quiet, options.yes);
  std::vector<StationLines*> lines;
  for (size_t slot = 0; slot < ports.size(); ++slot) lines.push_back(&board.sink(slot));
  size_t passed = 0;
  for (const StationTotals& totals : runEveryStation(ports, options, run, log, lines, Boards::kOnce)) {
    passed += static_cast<size_t>(totals.passed);
  }
  board.finish(passed);
  return passed == ports.size() ? kSuccess : kRunFailed;
}

}  // namespace tarnelc
