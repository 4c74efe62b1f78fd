/*
 * Forks a child to run a function and turns its end into a number.
 */
#include "tests/platform/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kesto::test {

pid_t startChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  // _exit skips the exit handlers and stream buffers copied from the parent.
  if (pid == 0) ::_exit(body());
  return pid;
}

int waitChild(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runInChild(const std::function<int()>& body) {
  return waitChild(startChild(body));
}

}  // namespace kesto::test
