#include "platform/realtime_run.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace kesto::platform {
namespace {

// Above ordinary real-time tasks' default, below the kernel's own threads.
constexpr int kPriority = 10;

// The memory lock is the process's: runs on several ports share it, and the last one
// to end lets it go.
std::mutex lockMutex;
int lockHolders = 0;

}  // namespace

RealtimeRun::RealtimeRun() {
  const pthread_t self = pthread_self();
  if (pthread_getschedparam(self, &oldPolicy_, &oldParam_) == 0) {
    sched_param param{};
    param.sched_priority = std::clamp(kPriority, sched_get_priority_min(SCHED_FIFO),
                                      sched_get_priority_max(SCHED_FIFO));
    const int error = pthread_setschedparam(self, SCHED_FIFO, &param);
    raised_ = error == 0;
    priority_ = param.sched_priority;
    if (!raised_) priorityRefusal_ = std::strerror(error);
  }
  const std::lock_guard lock(lockMutex);
  // Only what is mapped now: a lock on future mappings could make later allocations fail.
  if (lockHolders > 0 || mlockall(MCL_CURRENT) == 0) {
    ++lockHolders;
    locked_ = true;
  } else {
    lockRefusal_ = std::strerror(errno);
  }
}

RealtimeRun::~RealtimeRun() {
  if (raised_) pthread_setschedparam(pthread_self(), oldPolicy_, &oldParam_);
  if (!locked_) return;
  const std::lock_guard lock(lockMutex);
  if (--lockHolders == 0) munlockall();
}

}  // namespace kesto::platform
