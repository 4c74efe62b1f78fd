// Where a station's boards go on the console: a board's run's lines, then, when it has
// ended, its board line. A station of the loop shows them as its boards end; a gang's,
// whose station runs its board once, when every port's run has ended.
#pragma once

#include <string>

#include "programs/tarnelc/output.h"

namespace tarnelc {

class StationLines : public Output {
 public:
  // The board's run has ended: its line ("Board 3: Verify failed!") and how.
  virtual void boardEnded(const std::string& line, bool passed) = 0;
  // The station ends without a board (its port is not there): what it has kept.
  virtual void showKept() = 0;
};

}  // namespace tarnelc
