// The whole run's progress on a stream: on a terminal one line redrawn in place (bar,
// percentage, step text, time gone and left), elsewhere one plain line per step, so
// that logs hold no carriage returns.
#pragma once

#include <cstdio>
#include <string>

namespace tarnelc {

class ProgressDisplay {
 public:
  explicit ProgressDisplay(std::FILE* out);
  void report(const char* text, int percent, double elapsed, double remaining);
  // Ends the terminal's line.
  void end();

 private:
  void redraw(const std::string& text, int percent, const std::string& times);

  std::FILE* out_;
  bool terminal_;
  bool running_ = false;
  std::string lastStep_;
};

// The time gone and, once known, the time left: " 0:03, 0:10 left".
std::string timesText(double elapsed, double remaining);

// The width of the terminal behind out; 80 when it tells none.
int terminalColumns(std::FILE* out);

// A report's step: its text without the page it has reached.
std::string stepOf(const std::string& text);

}  // namespace tarnelc
