#include "kesto/engine/run_priority.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "kesto/kesto.h"

namespace kesto::engine {
namespace {

std::atomic<int> mode{KESTO_PRIORITY_NORMAL};
// The first run after the mode was set says what it got, unless quiet.
std::atomic<bool> toTell{false};

void tell(const platform::RealtimeRun& run) {
  std::string line = "kesto: ";
  if (run.raised()) {
    line += "runs take real-time priority (SCHED_FIFO " + std::to_string(run.priority()) + ")";
  } else {
    line += "real-time priority refused (" + run.priorityRefusal() + "): runs keep their priority";
  }
  line += run.locked() ? " and lock their memory" : "; memory not locked (" + run.lockRefusal() + ")";
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

RunPriority::RunPriority() {
  const int asked = mode.load();
  if (asked == KESTO_PRIORITY_NORMAL) return;
  realtime_ = std::make_unique<platform::RealtimeRun>();
  if (asked == KESTO_PRIORITY_REALTIME && toTell.exchange(false)) tell(*realtime_);
}

RunPriority::~RunPriority() = default;

}  // namespace kesto::engine

extern "C" int kestoSetRunPriority(int priority) {
  using namespace kesto::engine;
  if (priority != KESTO_PRIORITY_REALTIME && priority != KESTO_PRIORITY_REALTIME_QUIET) {
    priority = KESTO_PRIORITY_NORMAL;
  }
  toTell.store(priority == KESTO_PRIORITY_REALTIME);
  return mode.exchange(priority);
}
