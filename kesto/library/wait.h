// The counter rate behind kestoWaitAtLeast, measured by the first wait of a process.
#pragma once

namespace kesto::library {

// Forgets the measured rate so that the next wait measures it again (tests that
// install another clock).
void forgetCounterRate();

}  // namespace kesto::library
