// The priority a transaction or flash test runs at (kestoSetRunPriority): the caller's
// own unless asked for; then real-time priority and locked memory while it runs, where
// the process may have them.
#pragma once

#include <memory>

#include "platform/realtime_run.h"

namespace kesto::engine {

// For the lifetime of one run on the calling thread.
class RunPriority {
 public:
  RunPriority();
  ~RunPriority();
  RunPriority(const RunPriority&) = delete;
  RunPriority& operator=(const RunPriority&) = delete;

 private:
  std::unique_ptr<platform::RealtimeRun> realtime_;
};

}  // namespace kesto::engine
