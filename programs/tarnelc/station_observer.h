// A station's doings as typed events, for whoever follows the stations beside the
// terminal (the station page). Each station calls from its own thread, about its own
// port only, named by its cable.
#pragma once

#include <cstdint>
#include <string>

#include "programs/tarnelc/run_view.h"

namespace tarnelc {

class StationObserver {
 public:
  virtual ~StationObserver() = default;
  // The station waits for a board; board is the last one's number, 0 before the first.
  virtual void waiting(const std::string& port, int board) = 0;
  // A device answered: the board's run begins.
  virtual void boardStarted(const std::string& port, int board) = 0;
  // The run's step, its share done of the whole run and the seconds gone.
  virtual void progress(const std::string& port, const char* step, int percent,
                        double seconds) = 0;
  // The serial number the board took.
  virtual void serial(const std::string& port, uint64_t number) = 0;
  // The run ended after seconds; facts as the log has them.
  virtual void boardEnded(const std::string& port, const BoardFacts& facts, bool passed,
                          double seconds) = 0;
  // The station has ended (a stop signal, or its port missing).
  virtual void stopped(const std::string& port) = 0;
};

}  // namespace tarnelc
