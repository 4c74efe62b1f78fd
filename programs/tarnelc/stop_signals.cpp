#include "programs/tarnelc/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <initializer_list>

namespace tarnelc {
namespace {

// Read by every port's run thread: lock-free atomics, which a handler may also write.
std::atomic<int> stopCount{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Made readable by the first stop signal and never read, so that every wait in every
// thread ends at once, then and after.
int wakeRead = -1;
std::atomic<int> wakeWrite{-1};

void onStopSignal(int) {
  const int saved = errno;
  stopCount.fetch_add(1, std::memory_order_relaxed);
  const char byte = 0;
  // A pipe already full wakes the waits as well.
  [[maybe_unused]] const ssize_t written =
      ::write(wakeWrite.load(std::memory_order_relaxed), &byte, 1);
  errno = saved;
}

}  // namespace

void catchStopSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = fds[0];
    wakeWrite.store(fds[1], std::memory_order_relaxed);
  }
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a question waiting on the terminal ends, answered no
  for (int signal : {SIGINT, SIGHUP, SIGTERM}) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

int stopSignals() {
  return stopCount.load(std::memory_order_relaxed);
}

bool waitForStop(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
  pollfd wake{wakeRead, POLLIN, 0};
  while (stopSignals() == 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    ::poll(&wake, 1, static_cast<int>(left));
  }
  return true;
}

}  // namespace tarnelc
