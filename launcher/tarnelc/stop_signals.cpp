#include "launcher/tarnelc/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace tarnelc {
namespace {

volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) {
  stopSignal = signal;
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
  return stopSignal != 0;
}

}  // namespace tarnelc
