#include "programs/tarnelc/station_output.h"

#include <unistd.h>

#include "programs/tarnelc/message_line.h"

namespace tarnelc {
namespace {

bool stderrIsTerminal() {
  return ::isatty(STDERR_FILENO) != 0;
}

}  // namespace

StationOutput::StationOutput(std::mutex& screen, std::string prefix, bool quiet, bool yes)
    : screen_(screen),
      keeps_(!prefix.empty()),
      quiet_(quiet),
      yes_(yes),
      bar_(!keeps_ && !quiet && stderrIsTerminal() ? std::make_unique<ProgressDisplay>(stderr)
                                                   : nullptr),
      lines_(std::move(prefix)) {}

void StationOutput::tell(std::FILE* stream, const std::string& text) {
  const std::lock_guard lock(screen_);
  keeps_ ? lines_.keep(stream, text) : lines_.show(stream, text);
}

void StationOutput::status(const std::string& text) {
  if (!quiet_) tell(stdout, text);
}

void StationOutput::problem(const std::string& text) {
  tell(stderr, text);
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

void StationOutput::showKept() {
  const std::lock_guard lock(screen_);
  lines_.showKept();
}

void StationOutput::boardEnded(const std::string& text, bool passed) {
  const std::lock_guard lock(screen_);
  lines_.showKept();
  lines_.show(stdout, text);
  if (!passed && stderrIsTerminal()) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
}

}  // namespace tarnelc
