#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/file_kind.h"
#include "platform/path_parts.h"
#include "platform/replace_calls.h"

namespace kesto::platform {
namespace {

// Temporaries are named .kesto-tmp-PID-XXXXXX in the target's folder: short whatever
// the target's length, so that a name near the system's limit can still be replaced,
// and marked as ours, so that the clean-up below never takes a file of the user's.
constexpr char kTempMark[] = ".kesto-tmp-";
constexpr size_t kRandomPart = 6;
constexpr size_t kMostPidDigits = 10;

// The process id in a temporary's name, or 0 when name is not one of ours.
pid_t writerOf(const std::string& name) {
  const size_t mark = sizeof kTempMark - 1;
  if (name.compare(0, mark, kTempMark) != 0) return 0;
  const size_t dash = name.find('-', mark);
  if (dash == mark || dash == std::string::npos || dash - mark > kMostPidDigits ||
      name.size() - dash - 1 != kRandomPart) {
    return 0;
  }
  long long pid = 0;
  for (size_t i = mark; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  for (size_t i = dash + 1; i < name.size(); ++i) {
    if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return 0;
  }
  return pid <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporaries in target's folder that processes now gone left behind
// (killed before they could clean up); only regular files of this user.
void removeStaleTemporaries(const std::string& target) {
  DIR* dir = ::opendir(folderOf(target).c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t pid = writerOf(entry->d_name);
    if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

}  // namespace

AtomicFile::AtomicFile(std::string path, mode_t mode, bool durable, Links links)
    : path_(std::move(path)), target_(path_), mode_(mode), durable_(durable), links_(links) {}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicFile::fail() {
  if (error_ == 0) {
    error_ = errno != 0 ? errno : EIO;
    cause_ = std::strerror(error_);
  }
  return false;
}

bool AtomicFile::refuse(int error, std::string cause) {
  if (error_ == 0) {
    error_ = error;
    cause_ = std::move(cause);
  }
  return false;
}

bool AtomicFile::resolveTarget() {
  struct stat st {};
  if (links_ == Links::kFollow && ::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(path_.c_str(), nullptr);
    if (real == nullptr) {
      if (errno == ENOENT) return refuse(ENOENT, "is a symbolic link that points nowhere");
      return fail();
    }
    target_ = real;
    std::free(real);
  }
  if (::lstat(target_.c_str(), &st) != 0) return errno == ENOENT || fail();
  if (S_ISREG(st.st_mode) || (links_ == Links::kReplace && S_ISLNK(st.st_mode))) return true;
  return refuse(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, notRegularCause(st.st_mode));
}

bool AtomicFile::open() {
  if (!resolveTarget()) return false;
  removeStaleTemporaries(target_);
  const std::string pattern = target_.substr(0, target_.size() - baseOf(target_).size()) +
                              kTempMark + std::to_string(::getpid()) + "-" +
                              std::string(kRandomPart, 'X');
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  {
    // No signal to this thread may end the process between making the file and
    // registering it; one that reaches another thread then leaves a temporary that the
    // next write of the target removes.
    const CleanupSignalsHeld held;
    fd_ = replaceCalls().makeTemporary(name.data(), O_CLOEXEC);
    if (fd_ < 0) return fail();
    temp_ = name.data();
    cleanup_ = std::make_unique<TempCleanup>(temp_);
  }
  struct stat old {};
  mode_t mode;
  if (::lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode = old.st_mode & 07777;
    // Only root, or the owner for a group it is in, may; otherwise the file becomes
    // the writer's. Before the mode: a change of owner clears set-id bits.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd_, old.st_uid, old.st_gid);
    }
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
    const ssize_t n = replaceCalls().write(fd_, p, size);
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
  const ReplaceCalls& calls = replaceCalls();
  if (durable_ && calls.fsync(fd_) != 0) return fail();
  const int fd = fd_;
  fd_ = -1;
  if (calls.close(fd) != 0) return fail();
  const unsigned flags = createOnly_ ? RENAME_NOREPLACE : 0;
  if (calls.rename(temp_.c_str(), target_.c_str(), flags) != 0) return fail();
  temp_.clear();
  cleanup_.reset();
  return true;
}

bool writeFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode,
                         bool durable) {
  AtomicFile file(path, mode, durable);
  return file.open() && file.write(data, size) && file.commit();
}

}  // namespace kesto::platform
