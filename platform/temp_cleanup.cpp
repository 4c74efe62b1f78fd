#include "platform/temp_cleanup.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>

namespace kesto::platform {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGXFSZ};
constexpr int kSlots = 16;

struct Slot {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};

// Read by the signal handler: only lock-free atomics and fixed storage.
Slot slots[kSlots];
bool installed[std::size(kSignals)];
std::mutex mutex;
int registered = 0;

// Only async-signal-safe calls: unlink, sigaction, raise.
void onSignal(int signal) {
  for (Slot& slot : slots) {
    if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallback, nullptr);
  // Delivered once the handler returns; the default action ends the process.
  ::raise(signal);
}

// Only signals whose action ends the process get the handler.
void install() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction current {};
    installed[i] = ::sigaction(kSignals[i], nullptr, &current) == 0 &&
                   (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    if (!installed[i]) continue;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

// Puts back the default action, unless the program has set its own meanwhile.
void uninstall() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (!installed[i]) continue;
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
        current.sa_handler == onSignal) {
      struct sigaction fallback {};
      fallback.sa_handler = SIG_DFL;
      ::sigaction(kSignals[i], &fallback, nullptr);
    }
    installed[i] = false;
  }
}

}  // namespace

TempCleanup::TempCleanup(const std::string& path) : slot_(-1) {
  if (path.size() >= PATH_MAX) return;
  const std::lock_guard lock(mutex);
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].used.load(std::memory_order_relaxed)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].used.store(true, std::memory_order_release);
    slot_ = i;
    if (registered++ == 0) install();
    return;
  }
}

TempCleanup::~TempCleanup() {
  if (slot_ < 0) return;
  const std::lock_guard lock(mutex);
  slots[slot_].used.store(false, std::memory_order_release);
  if (--registered == 0) uninstall();
}

CleanupSignalsHeld::CleanupSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kSignals) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kesto::platform
