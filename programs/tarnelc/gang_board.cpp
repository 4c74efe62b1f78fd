#include "programs/tarnelc/gang_board.h"

#include "programs/tarnelc/boards.h"

#include <unistd.h>

#include <algorithm>

#include "programs/tarnelc/message_line.h"
#include "programs/tarnelc/output_check.h"
#include "programs/tarnelc/progress.h"

namespace tarnelc {

// A gang's station runs its board once: its lines are all shown when every port's has ended.
class GangBoard::PortOutput : public StationLines {
 public:
  PortOutput(GangBoard& board, size_t slot) : board_(board), slot_(slot) {}
  void status(const std::string& line) override {
    if (!board_.quiet_) board_.keep(slot_, stdout, line);
  }
  void result(const std::string& line) override { board_.keepResult(slot_, line); }
  void problem(const std::string& line) override { board_.keep(slot_, stderr, line); }
  void progress(const char* text, int percent, double elapsed, double remaining) override {
    board_.progress(slot_, text, percent, elapsed, remaining);
  }
  void progressEnd() override {}
  // No terminal question while several runs draw on it: -y answers yes, else no.
  bool ask(const char* caption, const std::string& question) override {
    problem(messageLine(caption, question));
    problem(board_.yes_ ? kAnsweredYes
                        : "tarnelc: answered no: several ports run at once (-y answers yes)");
    return board_.yes_;
  }
  void boardEnded(const std::string&, bool) override {}
  void showKept() override {}

 private:
  GangBoard& board_;
  size_t slot_;
};

GangBoard::GangBoard(const std::vector<std::string>& ports, bool quiet, bool yes)
    : quiet_(quiet), yes_(yes), terminal_(::isatty(STDERR_FILENO) != 0) {
  for (size_t slot = 0; slot < ports.size(); ++slot) {
    names_.push_back(boardName(ports[slot]));
    sinks_.push_back(std::make_unique<PortOutput>(*this, slot));
  }
  lastSteps_.resize(ports.size());
  for (const std::string& name : names_) {
    kept_.emplace_back(name + ": ");
    results_.emplace_back(name + ": ");
  }
  // A terminal's block of progress lines, one per port, below the cursor.
  if (terminal_ && !quiet_) {
    for (const std::string& name : names_) std::fprintf(stderr, "%s:\n", name.c_str());
    std::fflush(stderr);
  }
}

GangBoard::~GangBoard() = default;

StationLines& GangBoard::sink(size_t slot) {
  return *sinks_[slot];
}

void GangBoard::keep(size_t slot, std::FILE* stream, const std::string& line) {
  const std::lock_guard lock(mutex_);
  kept_[slot].keep(stream, line);
}

void GangBoard::keepResult(size_t slot, const std::string& line) {
  const std::lock_guard lock(mutex_);
  results_[slot].keep(stdout, line);
}

void GangBoard::progress(size_t slot, const char* text, int percent, double elapsed,
                         double remaining) {
  if (quiet_) return;
  percent = std::clamp(percent, 0, 100);
  char number[8];
  std::snprintf(number, sizeof number, "%3d%% ", percent);
  const std::lock_guard lock(mutex_);
  if (terminal_) {
    drawLine(slot, number + std::string(text) + timesText(elapsed, remaining));
  } else if (const std::string step = stepOf(text); step != lastSteps_[slot]) {
    lastSteps_[slot] = step;
    std::fprintf(stderr, "%s: %s%s\n", names_[slot].c_str(), number, step.c_str());
    std::fflush(stderr);
  }
}

// Redraws the port's line in the block above the cursor and comes back below it.
void GangBoard::drawLine(size_t slot, const std::string& text) {
  const size_t up = names_.size() - slot;
  std::string line = names_[slot] + ": " + text;
  const auto room = static_cast<size_t>(std::max(terminalColumns(stderr) - 1, 1));
  if (line.size() > room) line.resize(room);
  std::fprintf(stderr, "\033[%zuA\r%s\033[K\033[%zuB\r", up, line.c_str(), up);
  std::fflush(stderr);
}

void GangBoard::finish(size_t passed) {
  const std::lock_guard lock(mutex_);
  for (LineKeeper& lines : kept_) lines.showKept();
  for (LineKeeper& lines : results_) lines.showKept();
  std::fprintf(stdout, "%zu of %zu boards passed\n", passed, names_.size());
  flushStream(stdout);
}

}  // namespace tarnelc
