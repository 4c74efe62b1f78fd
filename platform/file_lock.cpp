#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_kind.h"

namespace kesto::platform {
namespace {

// A holder's save may rename a new file over the one just locked; each retry means
// another save finished, so the bound is never reached in practice.
constexpr int kLockAttempts = 100;

}  // namespace

std::unique_ptr<FileLock> FileLock::tryLock(const std::string& path, Outcome& outcome,
                                            std::string& error) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    // O_NONBLOCK: a FIFO planted at the path must not hold the open up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      outcome = errno == ENOENT ? Outcome::kMissing : Outcome::kFailed;
      error = path + ": " + std::strerror(errno);
      return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      outcome = errno == EWOULDBLOCK ? Outcome::kBusy : Outcome::kFailed;
      error = path + ": " + std::strerror(errno);
      ::close(fd);
      return nullptr;
    }
    if (pathNamesFile(path, fd, true)) {
      std::unique_ptr<FileLock> lock(new FileLock);
      lock->first_ = fd;
      outcome = Outcome::kLocked;
      return lock;
    }
    ::close(fd);
  }
  outcome = Outcome::kBusy;
  error = path + ": replaced again and again while being locked";
  return nullptr;
}

std::unique_ptr<FileLock> FileLock::forNewFile() {
  return std::unique_ptr<FileLock>(new FileLock);
}

FileLock::~FileLock() {
  for (const int fd : {latest_, previous_, first_}) {
    if (fd >= 0) ::close(fd);
  }
}

bool FileLock::cover(const AtomicFile& replacement) {
  if (replacement.descriptor() < 0) return false;
  // A descriptor of its own: the lock outlives the replacement's, closed at commit.
  const int fd = ::fcntl(replacement.descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  if (first_ < 0) {
    first_ = fd;
    return true;
  }
  struct stat latest {};
  if (latest_ >= 0 && ::fstat(latest_, &latest) == 0 && latest.st_nlink == 0) {
    // Its replacement failed and was removed: it never took the name.
    ::close(latest_);
  } else {
    // The newest covered file holds the name until this replacement is committed, so
    // its lock stays; the one before it is no longer named by anything.
    if (previous_ >= 0) ::close(previous_);
    previous_ = latest_;
  }
  latest_ = fd;
  return true;
}

}  // namespace kesto::platform
