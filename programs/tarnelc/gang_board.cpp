#include "programs/tarnelc/gang_board.h"

#include "programs/tarnelc/boards.h"

#include <unistd.h>

#include <algorithm>

#include "kesto/kesto.h"
#include "programs/tarnelc/message_line.h"
#include "programs/tarnelc/output_check.h"
#include "programs/tarnelc/progress.h"

namespace tarnelc {
namespace {

// Every line of text after the port's name: no line of a message goes without it.
std::string named(const std::string& name, const std::string& text) {
  std::string lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    lines += name + ": " + text.substr(start, end - start);
    if (end == std::string::npos) return lines;
    lines += '\n';
    start = end + 1;
  }
}

}  // namespace

class GangBoard::PortOutput : public Output {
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
  kept_.resize(ports.size());
  results_.resize(ports.size());
  // A terminal's block of progress lines, one per port, below the cursor.
  if (terminal_ && !quiet_) {
    for (const std::string& name : names_) std::fprintf(stderr, "%s:\n", name.c_str());
    std::fflush(stderr);
  }
}

GangBoard::~GangBoard() = default;

Output& GangBoard::sink(size_t slot) {
  return *sinks_[slot];
}

void GangBoard::keep(size_t slot, std::FILE* stream, const std::string& line) {
  const std::lock_guard lock(mutex_);
  kept_[slot].push_back({stream, named(names_[slot], line)});
}

void GangBoard::keepResult(size_t slot, const std::string& line) {
  const std::lock_guard lock(mutex_);
  results_[slot].push_back(named(names_[slot], line));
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

void GangBoard::finish(const std::vector<int>& outcomes) {
  const std::lock_guard lock(mutex_);
  for (const std::vector<Line>& lines : kept_) {
    for (const Line& line : lines) {
      std::fprintf(line.stream, "%s\n", line.text.c_str());
      flushStream(line.stream);
    }
  }
  for (const std::vector<std::string>& lines : results_) {
    for (const std::string& line : lines) std::fprintf(stdout, "%s\n", line.c_str());
  }
  const auto passed = std::count(outcomes.begin(), outcomes.end(), KESTO_RUN_SUCCEEDED);
  std::fprintf(stdout, "%td of %zu boards passed\n", passed, outcomes.size());
  flushStream(stdout);
}

}  // namespace tarnelc
