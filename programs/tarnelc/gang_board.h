// What the runs of a gang show: the progress of every port live on standard error (on
// a terminal one line per port redrawn in place, elsewhere plain lines prefixed with
// the port), and each port's status, problems and results kept until all runs have
// ended, then shown port by port with the results last.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "programs/tarnelc/line_keeper.h"
#include "programs/tarnelc/station_lines.h"

namespace tarnelc {

class GangBoard {
 public:
  GangBoard(const std::vector<std::string>& cables, bool quiet, bool yes);
  ~GangBoard();
  GangBoard(const GangBoard&) = delete;
  GangBoard& operator=(const GangBoard&) = delete;

  // The lines of the station on the port in slot (the ports' order).
  StationLines& sink(size_t slot);
  // After every run has ended: the kept lines, the results, then how many of the
  // boards passed.
  void finish(size_t passed);

 private:
  class PortOutput;

  void keep(size_t slot, std::FILE* stream, const std::string& line);
  void keepResult(size_t slot, const std::string& line);
  void progress(size_t slot, const char* text, int percent, double elapsed, double remaining);
  void drawLine(size_t slot, const std::string& text);

  const bool quiet_;
  const bool yes_;
  const bool terminal_;
  std::mutex mutex_;
  std::vector<std::string> names_;       // "LPT2", "gpio:gpiochip1"
  std::vector<std::string> lastSteps_;   // plain progress: the step last shown
  std::vector<LineKeeper> kept_;     // status and problem lines
  std::vector<LineKeeper> results_;
  std::vector<std::unique_ptr<PortOutput>> sinks_;
};

}  // namespace tarnelc
