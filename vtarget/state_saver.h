// Saves device states to the state file on a thread of its own, so that the port
// never waits for the disk while the host waits out a write. The device waits for
// the last save before it takes the next instruction, so a process killed at any
// moment loses at most the operation under way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "vtarget/device_state.h"

namespace kesto::vtarget {

class StateSaver {
 public:
  explicit StateSaver(std::string path);
  ~StateSaver();  // finishes the save under way
  StateSaver(const StateSaver&) = delete;
  StateSaver& operator=(const StateSaver&) = delete;

  // Hands over a copy; a state handed over before it was saved is replaced.
  void save(const DeviceState& state);
  // True from save until that state is in the file (cheap: one atomic load).
  bool pending() const { return pending_.load(std::memory_order_acquire); }
  // Returns once every state handed over is in the file, or failed to get there.
  void wait();
  // True once a save has failed (cheap: one atomic load); the first reason is kept.
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  std::string failure();

 private:
  void run();

  const std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<DeviceState> next_;
  bool stop_ = false;
  std::atomic<bool> pending_{false};
  std::atomic<bool> failed_{false};
  std::string failure_;
  std::thread thread_;
};

}  // namespace kesto::vtarget
