#include "platform/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kesto::platform {
namespace {

struct Kind {
  mode_t type;
  const char* cause;
};

constexpr Kind kKinds[] = {
    {S_IFDIR, "is a directory"},    {S_IFCHR, "is a character device"},
    {S_IFBLK, "is a block device"}, {S_IFIFO, "is a FIFO"},
    {S_IFSOCK, "is a socket"},      {S_IFLNK, "is a symbolic link"},
};

bool readable(mode_t mode) {
  return S_ISREG(mode) || S_ISFIFO(mode);
}

}  // namespace

std::string notRegularCause(mode_t mode) {
  for (const Kind& kind : kKinds) {
    if ((mode & S_IFMT) == kind.type) return kind.cause;
  }
  return "is not a regular file";
}

bool pathNamesFile(const std::string& path, int fd, bool followLinks) {
  struct stat held {};
  struct stat current {};
  const int found = followLinks ? ::stat(path.c_str(), &current) : ::lstat(path.c_str(), &current);
  return ::fstat(fd, &held) == 0 && found == 0 && held.st_dev == current.st_dev &&
         held.st_ino == current.st_ino;
}

std::FILE* openInputFile(const std::string& path, std::string& cause) {
  // Looked at before it is opened: opening a device can act on it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    cause = std::strerror(errno);
    return nullptr;
  }
  if (!readable(st.st_mode)) {
    cause = notRegularCause(st.st_mode);
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    cause = std::strerror(errno);
    return nullptr;
  }
  // What was opened may have been put there after the look.
  const bool looked = ::fstat(fd, &st) == 0;
  if (!looked || !readable(st.st_mode)) {
    cause = looked ? notRegularCause(st.st_mode) : std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "r");
  if (file == nullptr) {
    cause = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

}  // namespace kesto::platform
