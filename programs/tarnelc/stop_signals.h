// Ctrl-C, a hang-up of the terminal or a termination request asks the running
// transaction to stop at its next step, so that the port is released as the
// transaction leaves it, never half-driven. A station loop ends after the board in
// progress at the first such signal and stops that board's run at the second. A reader
// that goes away (a pipe into head) costs the output, never the run.
#pragma once

namespace tarnelc {

void catchStopSignals();
// How many stop signals have come so far.
int stopSignals();
// Waits up to milliseconds, ending at once when a stop signal comes; true when one has
// come, before the wait or during it.
bool waitForStop(int milliseconds);

}  // namespace tarnelc
