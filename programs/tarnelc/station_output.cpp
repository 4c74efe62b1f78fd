#include "programs/tarnelc/station_output.h"

#include <unistd.h>

#include "programs/tarnelc/message_line.h"
#include "programs/tarnelc/output_check.h"

namespace tarnelc {
namespace {

bool stderrIsTerminal() {
  return ::isatty(STDERR_FILENO) != 0;
}

}  // namespace

StationOutput::StationOutput(std::mutex& screen, std::string prefix, bool quiet, bool yes)
    : screen_(screen),
      prefix_(std::move(prefix)),
      keeps_(!prefix_.empty()),
      quiet_(quiet),
      yes_(yes),
      bar_(!keeps_ && !quiet && stderrIsTerminal() ? std::make_unique<ProgressDisplay>(stderr)
                                                   : nullptr) {}

void StationOutput::show(std::FILE* stream, const std::string& text) {
  std::fprintf(stream, "%s%s\n", prefix_.c_str(), text.c_str());
  flushStream(stream);
}

void StationOutput::status(const std::string& line) {
  if (quiet_) return;
  const std::lock_guard lock(screen_);
  keeps_ ? kept_.push_back({stdout, line}) : show(stdout, line);
}

void StationOutput::problem(const std::string& line) {
  const std::lock_guard lock(screen_);
  keeps_ ? kept_.push_back({stderr, line}) : show(stderr, line);
}

void StationOutput::progress(const char* text, int percent, double elapsed, double remaining) {
  if (bar_) bar_->report(text, percent, elapsed, remaining);
}

void StationOutput::progressEnd() {
  if (bar_) bar_->end();
}

bool StationOutput::ask(const char* caption, const std::string& question) {
  problem(messageLine(caption, question));
  problem(yes_ ? kAnsweredYes : kLoopAnswersNo);
  return yes_;
}

void StationOutput::showKeptLocked() {
  for (const Line& line : kept_) show(line.stream, line.text);
  kept_.clear();
}

void StationOutput::showKept() {
  const std::lock_guard lock(screen_);
  showKeptLocked();
}

void StationOutput::boardEnded(const std::string& line, bool passed) {
  const std::lock_guard lock(screen_);
  showKeptLocked();
  show(stdout, line);
  if (!passed && stderrIsTerminal()) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
}

}  // namespace tarnelc
