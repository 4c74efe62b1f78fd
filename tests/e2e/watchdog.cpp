#include "tests/e2e/watchdog.h"

#include <signal.h>

namespace kesto::test {

Watchdog::Watchdog(pid_t pid, std::chrono::seconds limit) {
  thread_ = std::thread([this, pid, limit] {
    std::unique_lock lock(mutex_);
    if (!wake_.wait_for(lock, limit, [this] { return ended_; }) && pid > 0) {
      ::kill(pid, SIGKILL);
      fired_ = true;
    }
  });
}

Watchdog::~Watchdog() {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool Watchdog::fired() const {
  const std::lock_guard lock(mutex_);
  return fired_;
}

}  // namespace kesto::test
