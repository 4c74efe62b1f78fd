// An exclusive lock on a file, shared by the processes of the machine, held while
// the object lives.
#pragma once

#include <memory>
#include <string>

namespace kesto::platform {

class FileLock {
 public:
  // Locks path (made 0600 when missing, never through a link) without waiting. Null
  // with the reason in error; busy tells that another process holds the lock.
  static std::unique_ptr<FileLock> tryLock(const std::string& path, bool& busy, std::string& error);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace kesto::platform
