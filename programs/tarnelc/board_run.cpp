#include "programs/tarnelc/board_run.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace tarnelc {

int runBoard(const KestoPreparedRun& run, const std::string& cable, RunView& view, const RunLog* log,
             Output& out, const KestoDeviceReport* found) {
  const auto start = std::chrono::steady_clock::now();
  KestoBoardRun board{};
  board.size = sizeof board;
  board.cable = cable.c_str();
  board.found = found;
  int outcome = kestoRunOnBoard(&run, &board, view.sink());
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (log != nullptr && !log->append(cable, view.board(), seconds.count(), outcome)) {
    const std::string why = "--log " + log->path() + ": cannot be written: " + std::strerror(errno);
    out.problem("tarnelc: " + why);
    if (outcome == KESTO_RUN_SUCCEEDED) {
      outcome = KESTO_RUN_FAILED;
      view.failAfterRun("Not logged: " + why + "; the device's run: " + view.board().message);
    }
  }
  return outcome;
}

}  // namespace tarnelc
