#include "launcher/tarnelc/gang.h"

#include <thread>

#include "kesto/kesto.h"
#include "launcher/tarnelc/gang_board.h"
#include "launcher/tarnelc/ports.h"
#include "launcher/tarnelc/run.h"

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
