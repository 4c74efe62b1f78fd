#include "vtarget/state_saver.h"

#include <utility>

namespace kesto::vtarget {

StateSaver::StateSaver(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}

StateSaver::~StateSaver() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void StateSaver::save(const DeviceState& state) {
  {
    std::lock_guard lock(mutex_);
    next_ = state;
    pending_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
}

void StateSaver::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !pending_.load(std::memory_order_relaxed); });
}

std::string StateSaver::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

// Saves skip the sync: the rename alone keeps the file whole when the process dies,
// and the close syncs. A failure is kept for the device, which then stops answering.
void StateSaver::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stop_ || next_.has_value(); });
    if (!next_) return;
    const DeviceState state = std::move(*next_);
    next_.reset();
    lock.unlock();
    std::string error;
    const bool saved = saveState(path_, state, false, error);
    lock.lock();
    if (!saved && !failed_.load(std::memory_order_relaxed)) {
      failure_ = error;
      failed_.store(true, std::memory_order_release);
    }
    if (!next_) {
      pending_.store(false, std::memory_order_release);
      changed_.notify_all();
    }
  }
}

}  // namespace kesto::vtarget
