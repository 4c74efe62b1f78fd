#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace kesto::platform {

AtomicFile::AtomicFile(std::string path, mode_t mode, bool durable)
    : path_(std::move(path)), mode_(mode), durable_(durable) {}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicFile::fail() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  return false;
}

bool AtomicFile::open() {
  std::vector<char> name(path_.begin(), path_.end());
  const char suffix[] = ".tmp.XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return fail();
  temp_ = name.data();
  struct stat old {};
  mode_t mode;
  if (::lstat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = mode_ & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) return fail();
  return true;
}

bool AtomicFile::write(const void* data, size_t size) {
  if (fd_ < 0) return fail();
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool AtomicFile::commit() {
  if (fd_ < 0 || error_ != 0) return fail();
  if (durable_ && ::fsync(fd_) != 0) return fail();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail();
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return fail();
  temp_.clear();
  return true;
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode,
                         bool durable) {
  AtomicFile file(path, mode, durable);
  return file.open() && file.write(data, size) && file.commit();
}

}  // namespace kesto::platform
