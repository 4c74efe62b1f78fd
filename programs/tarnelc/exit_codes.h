// What tarnelc's exit status tells a script.
#pragma once

namespace tarnelc {

enum ExitCode : int {
  kSuccess = 0,
  kRunFailed = 1,  // the device run failed: verify, no device, stopped, port held
  kBadInput = 2,   // bad command line or input file; the device was not touched
};

}  // namespace tarnelc
