// The simulation flag: while set, programming mode never fails and verify never
// reports a difference.
#pragma once

namespace kesto::library {

bool simulationMode();

}  // namespace kesto::library
