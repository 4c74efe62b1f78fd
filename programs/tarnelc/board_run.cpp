#include "programs/tarnelc/board_run.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace tarnelc {

int runBoard(const KestoPreparedRun& run, int port, const RunView& view, const RunLog* log,
             Output& out) {
  const auto start = std::chrono::steady_clock::now();
  int outcome = kestoRunOnPort(&run, port, view.sink());
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (log != nullptr && !log->append(port, view.board(), seconds.count(), outcome)) {
    out.problem("tarnelc: --log " + log->path() + ": cannot be written: " + std::strerror(errno));
    if (outcome == KESTO_RUN_SUCCEEDED) outcome = KESTO_RUN_FAILED;
  }
  return outcome;
}

}  // namespace tarnelc
