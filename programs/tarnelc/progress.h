// The transaction's progress on a stream: on a terminal one line redrawn in place (bar,
// percentage, step text, elapsed time), elsewhere one plain line per step, so that logs
// hold no carriage returns.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace tarnelc {

class ProgressDisplay {
 public:
  explicit ProgressDisplay(std::FILE* out);
  void report(const char* text, int percent);
  // Ends the terminal's line; the next report starts a new run's clock.
  void end();

 private:
  void redraw(const std::string& text, int percent);

  std::FILE* out_;
  bool terminal_;
  bool running_ = false;
  std::string lastStep_;
  std::chrono::steady_clock::time_point start_;
};

// The width of the terminal behind out; 80 when it tells none.
int terminalColumns(std::FILE* out);

// A report's step: its text without the page it has reached.
std::string stepOf(const std::string& text);

}  // namespace tarnelc
