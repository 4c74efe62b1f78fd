#include "platform/store_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/file_kind.h"

namespace kesto::platform {
namespace {

// A writer that held the lock before us may have renamed a new file over the one we
// locked; each such retry means another writer finished, so the bound is never
// reached in practice.
constexpr int kLockAttempts = 1000;
constexpr mode_t kFileMode = 0600;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file at path when it is a regular file of this user; -1 otherwise, with errno
// ENOENT when nothing is there. O_NONBLOCK keeps a planted FIFO from blocking the open.
int openOwnFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kFileMode);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

bool readAll(int fd, std::string& content) {
  content.clear();
  char buffer[8192];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    content.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
}

// The lock, waited for; with waiting, asked about while another process holds it.
bool lockExclusive(int fd, Waiting* waiting) {
  while (::flock(fd, waiting != nullptr ? LOCK_EX | LOCK_NB : LOCK_EX) != 0) {
    if (errno == EWOULDBLOCK && waiting != nullptr) {
      if (!waiting->pauseAndAsk()) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Opens, locks, reads and changes the file; replace writes the changed content while
// the lock is held. A writer that held the lock before may have renamed a new file
// over the one locked: then the new one is opened afresh.
template <typename Open, typename Replace>
bool updateUnderLock(const std::string& path, bool followLinks, Open open,
                     const std::function<bool(std::string& content)>& change, Replace replace,
                     Waiting* waiting = nullptr) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    const Descriptor fd(open());
    if (fd.get() < 0 || !lockExclusive(fd.get(), waiting)) return false;
    if (!pathNamesFile(path, fd.get(), followLinks)) continue;
    std::string content;
    if (!readAll(fd.get(), content)) return false;
    if (!change(content)) return true;
    // The lock is held until fd closes, after the rename.
    return replace(content);
  }
  errno = EBUSY;
  return false;
}

}  // namespace

StoreRead readStoreFile(const std::string& path, std::string& content) {
  content.clear();
  const Descriptor fd(openOwnFile(path, O_RDONLY));
  if (fd.get() < 0) return errno == ENOENT ? StoreRead::kMissing : StoreRead::kRefused;
  return readAll(fd.get(), content) ? StoreRead::kOk : StoreRead::kRefused;
}

bool updateStoreFile(const std::string& path, bool durable,
                     const std::function<bool(std::string& content)>& change) {
  return updateUnderLock(
      path, false, [&] { return openOwnFile(path, O_RDWR | O_CREAT); }, change,
      [&](const std::string& content) {
        return writeFileAtomically(path, content.data(), content.size(), kFileMode, durable);
      });
}

bool updateNamedFile(const std::string& path,
                     const std::function<bool(std::string& content)>& change, std::string& cause,
                     Waiting* waiting) {
  cause.clear();
  // Only a regular file is used, looked at before it is opened (opening a device can
  // act on it) and after (something else may have been put there between).
  const auto open = [&] {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      cause = notRegularCause(st.st_mode);
      return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      cause = notRegularCause(st.st_mode);
      return -1;
    }
    return fd;
  };
  const auto replace = [&](const std::string& content) {
    AtomicFile file(path, kFileMode, true, Links::kFollow);
    if (file.open() && file.write(content.data(), content.size()) && file.commit()) return true;
    cause = file.cause();
    return false;
  };
  if (updateUnderLock(path, true, open, change, replace, waiting)) return true;
  if (waiting != nullptr && waiting->stopped()) cause = "stopped while waiting for its lock";
  if (cause.empty()) cause = std::strerror(errno);
  return false;
}

}  // namespace kesto::platform
