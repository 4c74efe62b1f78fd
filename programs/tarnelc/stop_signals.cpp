#include "programs/tarnelc/stop_signals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace tarnelc {
namespace {

// Read by every port's run thread: a lock-free atomic, which a handler may also write.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onStopSignal(int signal) {
  stopSignal.store(signal, std::memory_order_relaxed);
}

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a question waiting on the terminal ends, answered no
  for (int signal : {SIGINT, SIGHUP, SIGTERM}) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() {
  return stopSignal.load(std::memory_order_relaxed) != 0;
}

}  // namespace tarnelc
