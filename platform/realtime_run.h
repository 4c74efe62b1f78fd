// Real-time priority for the calling thread and locked memory for the process, while a
// run that a descheduled moment would stretch is under way. The kernel may refuse
// either (no CAP_SYS_NICE or CAP_IPC_LOCK, their limits): that is no error, the run
// goes on as it would have.
#pragma once

#include <sched.h>

#include <string>

namespace kesto::platform {

class RealtimeRun {
 public:
  RealtimeRun();  // asks for both
  ~RealtimeRun();  // gives back what it got
  RealtimeRun(const RealtimeRun&) = delete;
  RealtimeRun& operator=(const RealtimeRun&) = delete;

  bool raised() const { return raised_; }
  bool locked() const { return locked_; }
  int priority() const { return priority_; }  // SCHED_FIFO's, when raised
  // Why the priority, or the lock, was refused; empty when granted.
  const std::string& priorityRefusal() const { return priorityRefusal_; }
  const std::string& lockRefusal() const { return lockRefusal_; }

 private:
  bool raised_ = false;
  int oldPolicy_ = SCHED_OTHER;
  sched_param oldParam_{};
  int priority_ = 0;
  bool locked_ = false;
  std::string priorityRefusal_;
  std::string lockRefusal_;
};

}  // namespace kesto::platform
