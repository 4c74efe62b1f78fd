#include "launcher/tarnelc/interrupt.h"

#include <csignal>

namespace tarnelc {
namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) {
  interrupted = 1;
}

}  // namespace

void catchInterrupt() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a question waiting on the terminal ends, answered no
  sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() {
  return interrupted != 0;
}

}  // namespace tarnelc
