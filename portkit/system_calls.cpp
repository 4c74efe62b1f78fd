#include "portkit/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace kesto::portkit {
namespace {

int systemOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int systemClose(int fd) {
  return ::close(fd);
}
int systemIoctl(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}
int systemFlock(int fd, int operation) {
  return ::flock(fd, operation);
}

#if defined(__x86_64__) || defined(__i386__)
int systemIoperm(unsigned long from, unsigned long count, int turnOn) {
  return ::ioperm(from, count, turnOn);
}
uint8_t systemInb(uint16_t address) {
  return ::inb(address);
}
void systemOutb(uint16_t address, uint8_t value) {
  ::outb(value, address);
}
#else
// No port instructions on this processor: direct I/O is never granted.
int systemIoperm(unsigned long, unsigned long, int) {
  errno = ENOSYS;
  return -1;
}
uint8_t systemInb(uint16_t) {
  return 0xFF;
}
void systemOutb(uint16_t, uint8_t) {}
#endif

bool systemReadFile(const char* path, std::string& content) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  content.clear();
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return got == 0;
    }
    content.append(buffer, static_cast<size_t>(got));
  }
}

bool systemListFolder(const char* path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return false;
  names.clear();
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  return true;
}

int systemStat(const char* path, struct stat* st) {
  return ::stat(path, st);
}

const SystemCalls realSystem{systemOpen,     systemClose,      systemIoctl, systemFlock,
                             systemIoperm,   systemInb,        systemOutb,  systemReadFile,
                             systemListFolder, systemStat};
std::atomic<const SystemCalls*> installed{nullptr};

}  // namespace

const SystemCalls& systemCalls() {
  const SystemCalls* calls = installed.load(std::memory_order_acquire);
  return calls != nullptr ? *calls : realSystem;
}

void installSystemCalls(const SystemCalls* replacement) {
  installed.store(replacement, std::memory_order_release);
}

}  // namespace kesto::portkit
