// The simulation flag: while set, programming mode never fails and verify never
// reports a difference.
#pragma once

namespace kesto::port {

bool simulationMode();

}  // namespace kesto::port
