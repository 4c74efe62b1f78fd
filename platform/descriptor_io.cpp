#include "platform/descriptor_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kesto::platform {

WholeRead readWhole(int fd, size_t limit, std::string& content, Waiting* waiting) {
  content.clear();
  char buffer[65536];
  for (;;) {
    if (waiting != nullptr) {
      pollfd ready{fd, POLLIN, 0};
      const int polled = ::poll(&ready, 1, kWaitLookMs);
      if (polled == 0 || (polled < 0 && errno == EINTR)) {
        if (!waiting->goOn()) return WholeRead::kStopped;
        continue;
      }
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WholeRead::kFailed;
    }
    if (n == 0) return WholeRead::kRead;
    if (static_cast<size_t>(n) > limit - content.size()) return WholeRead::kTooLong;
    content.append(buffer, static_cast<size_t>(n));
  }
}

bool writeWhole(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool openForWriting(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int access = flags & O_ACCMODE;
  if (access == O_WRONLY || access == O_RDWR) return true;
  errno = EBADF;
  return false;
}

}  // namespace kesto::platform
