// Ctrl-C, a hang-up of the terminal or a termination request asks the running
// transaction to stop at its next step, so that the port is released as the
// transaction leaves it, never half-driven. A reader that goes away (a pipe into head)
// costs the output, never the run.
#pragma once

namespace tarnelc {

void catchStopSignals();
bool stopRequested();

}  // namespace tarnelc
