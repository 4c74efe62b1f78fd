// An exclusive lock on a file itself, shared by the processes of the machine and held
// while the object lives. It is the file's inode that is locked, so every name that
// reaches the file (a symbolic or a hard link) meets the same lock, and no lock file
// is made. A file replaced atomically is a new inode: the lock covers each replacement
// before it takes the name, and keeps the first inode too, which other hard links may
// still name.
#pragma once

#include <memory>
#include <string>

#include "platform/atomic_file.h"

namespace kesto::platform {

class FileLock {
 public:
  enum class Outcome { kLocked, kMissing, kBusy, kFailed };

  // Locks the file at path (links followed) without waiting. Null unless kLocked,
  // with the reason in error; nothing is made for a missing file.
  static std::unique_ptr<FileLock> tryLock(const std::string& path, Outcome& outcome,
                                           std::string& error);
  // A lock with no file yet, for one about to be made: cover() locks its first version.
  static std::unique_ptr<FileLock> forNewFile();
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the temporary file of an open replacement, before it is committed; nobody
  // else knows that file yet, so this never waits. False when it cannot be locked.
  bool cover(const AtomicFile& replacement);
  // True when no file has been locked yet (made with forNewFile, nothing covered).
  bool empty() const { return first_ < 0; }

 private:
  FileLock() = default;
  int first_ = -1;   // the inode locked first
  int latest_ = -1;    // the newest replacement covered, when not the first
  int previous_ = -1;  // the one covered before it, named until the newest is committed
};

}  // namespace kesto::platform
