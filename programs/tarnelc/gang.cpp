#include "programs/tarnelc/gang.h"

#include <thread>

#include "kesto/kesto.h"
#include "programs/tarnelc/gang_board.h"
#include "programs/tarnelc/run.h"

namespace tarnelc {

std::vector<int> gangPorts(const Options& options) {
  if (!options.allPorts) return options.gangPorts;
  std::vector<int> ports;
  for (int n = 1; n <= kestoGetNumParPorts(); ++n) ports.push_back(n);
  return ports;
}

ExitCode runOnPorts(const std::vector<int>& ports, const Job& job) {
  GangBoard board(ports, job.options.quiet, job.options.yes);
  std::vector<ExitCode> codes(ports.size(), kRunFailed);
  std::vector<std::thread> runs;
  for (size_t slot = 0; slot < ports.size(); ++slot) {
    runs.emplace_back([&, slot] { codes[slot] = runOnPort(ports[slot], job, board.sink(slot)); });
  }
  for (std::thread& run : runs) run.join();
  board.finish();
  for (const ExitCode code : codes) {
    if (code != kSuccess) return kRunFailed;
  }
  return kSuccess;
}

}  // namespace tarnelc
