// Kills a program that has not ended within the time a test gives it, so that a test
// that waits for its output fails at once instead of hanging until ctest gives up.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kesto::test {

class Watchdog {
 public:
  Watchdog(pid_t pid, std::chrono::seconds limit);
  // Lets the program be: call once it has ended.
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // True when the time ran out and the program was killed.
  bool fired() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool ended_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace kesto::test
