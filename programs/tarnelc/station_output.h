// What the boards of a station loop show. Each board's status lines (unless quiet) and
// problems, prefixed with the port when several stations run; on a terminal with one
// station the run's progress bar; and each board's line when its run has ended, with
// the terminal's bell when it failed. Several stations keep a board's lines and show
// them together with its board line, so that their boards never mix; questions are
// answered at once, yes with -y, else no.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "programs/tarnelc/line_keeper.h"
#include "programs/tarnelc/progress.h"
#include "programs/tarnelc/station_lines.h"

namespace tarnelc {

class StationOutput : public StationLines {
 public:
  // screen: taken for every line shown, shared by the stations; prefix: "LPT2: " for
  // one of several stations, else empty.
  StationOutput(std::mutex& screen, std::string prefix, bool quiet, bool yes);

  void status(const std::string& line) override;
  // The run's lines beside its result (a verify failure's differences, the device
  // information) are status lines here: the board's line is its result.
  void result(const std::string& line) override { status(line); }
  void problem(const std::string& line) override;
  void progress(const char* text, int percent, double elapsed, double remaining) override;
  void progressEnd() override;
  bool ask(const char* caption, const std::string& question) override;

  // The board's lines kept so far, then its own line on standard output, and the bell
  // on a terminal when it failed.
  void boardEnded(const std::string& line, bool passed) override;
  // The lines kept so far, for a station that ends without a board.
  void showKept() override;

 private:
  // A line shown now, or with several stations kept for its board's line.
  void tell(std::FILE* stream, const std::string& text);

  std::mutex& screen_;
  const bool keeps_;  // several stations: lines wait for their board's line
  const bool quiet_;
  const bool yes_;
  // One station on a terminal: the bar; otherwise no progress beyond the lines.
  std::unique_ptr<ProgressDisplay> bar_;
  LineKeeper lines_;
};

}  // namespace tarnelc
