// Temporary files that must not outlive a process ended by a signal: while one is
// registered, SIGHUP, SIGINT, SIGTERM and SIGXFSZ remove every registered file before
// the signal ends the process. A signal the program ignores or handles itself is left
// to it, since the process goes on.
#pragma once

#include <signal.h>

#include <string>

namespace kesto::platform {

class TempCleanup {
 public:
  // Registers path; with every slot taken the file is simply not removed on a signal.
  explicit TempCleanup(const std::string& path);
  ~TempCleanup();  // unregisters
  TempCleanup(const TempCleanup&) = delete;
  TempCleanup& operator=(const TempCleanup&) = delete;

 private:
  int slot_;
};

// Holds those signals off the calling thread while it lives: for the moment between
// making a temporary file and registering it.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld();
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace kesto::platform
