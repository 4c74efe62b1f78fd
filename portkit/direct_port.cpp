#include "portkit/direct_port.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "portkit/driver.h"
#include "portkit/system_calls.h"

namespace kesto::portkit {
namespace {

// Opens an existing lock file, or makes it, without following a planted link and
// without blocking on a planted FIFO. An existing file is opened without O_CREAT, so
// a file made by another user in the sticky folder is still usable.
int openLockFile(const std::string& path) {
  const SystemCalls& calls = systemCalls();
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = calls.open(path.c_str(), flags, 0);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = calls.open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string directLockPath(uint16_t base) {
  char name[48];
  std::snprintf(name, sizeof name, "/run/lock/kesto-port-%04x.lock", base);
  return name;
}

Claim claimDirect(uint16_t base, int& lockFd, std::string& why) {
  const SystemCalls& calls = systemCalls();
  lockFd = -1;
  if (calls.ioperm(base, kRegistersPerPort, 1) != 0) {
    why = std::string("direct I/O: ") + std::strerror(errno);
    return Claim::kUnavailable;
  }
  const std::string path = directLockPath(base);
  const int fd = openLockFile(path);
  if (fd >= 0 && calls.flock(fd, LOCK_EX | LOCK_NB) == 0) {
    lockFd = fd;
    return Claim::kClaimed;
  }
  const bool held = fd >= 0 && errno == EWOULDBLOCK;
  why = held ? "in use by another process (" + path + ")" : path + ": " + std::strerror(errno);
  if (fd >= 0) calls.close(fd);
  calls.ioperm(base, kRegistersPerPort, 0);
  return held ? Claim::kHeld : Claim::kUnavailable;
}

void releaseDirect(uint16_t base, int lockFd) {
  const SystemCalls& calls = systemCalls();
  calls.ioperm(base, kRegistersPerPort, 0);
  calls.close(lockFd);
}

}  // namespace kesto::portkit
