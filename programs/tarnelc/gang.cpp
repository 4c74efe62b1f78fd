#include "programs/tarnelc/gang.h"

#include <memory>
#include <thread>

#include "programs/tarnelc/board_run.h"
#include "programs/tarnelc/gang_board.h"
#include "programs/tarnelc/ports.h"
#include "programs/tarnelc/run_view.h"

namespace tarnelc {

std::vector<int> gangPorts(const Options& options) {
  if (!options.allPorts) return options.gangPorts;
  // A port left out (held by another process) has no address and is not found.
  std::vector<int> ports;
  for (int n = 1; n <= kestoGetNumParPorts(); ++n) {
    if (portBase(n) != 0) ports.push_back(n);
  }
  return ports;
}

ExitCode runOnBoards(const std::vector<std::string>& ports, const Options& options,
                    const KestoPreparedRun& run, const RunLog* log) {
  GangBoard board(ports, options.quiet, options.yes);
  std::vector<std::unique_ptr<RunView>> views;
  for (size_t slot = 0; slot < ports.size(); ++slot) {
    views.push_back(std::make_unique<RunView>(options, board.sink(slot), ports[slot]));
  }
  std::vector<int> outcomes(ports.size(), KESTO_RUN_FAILED);
  std::vector<std::thread> runs;
  for (size_t slot = 0; slot < ports.size(); ++slot) {
    runs.emplace_back([&, slot] {
      outcomes[slot] = runBoard(run, ports[slot], *views[slot], log, board.sink(slot));
    });
  }
  for (std::thread& thread : runs) thread.join();
  board.finish(outcomes);
  for (const int outcome : outcomes) {
    if (outcome != KESTO_RUN_SUCCEEDED) return kRunFailed;
  }
  return kSuccess;
}

}  // namespace tarnelc
