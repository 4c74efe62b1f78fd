// Ctrl-C asks the running transaction to stop at its next step, so that the port is
// released as the transaction leaves it, never half-driven.
#pragma once

namespace tarnelc {

void catchInterrupt();
bool interruptRequested();

}  // namespace tarnelc
