// Replacing a file whole: the new content goes to a temporary file beside it and is
// renamed over it only when every write succeeded, so a failure, a crash or a signal
// mid-write leaves the old content. What stands at the path and is not a regular file
// (a folder, a device, a FIFO, a socket) is refused and left as it is.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "platform/temp_cleanup.h"

namespace kesto::platform {

enum class Links {
  kReplace,  // a symbolic link at the path is replaced by the new file (the stores)
  // The file a link points to gets the new content, replaced in its own folder, and
  // the link stays; a link that points nowhere is refused.
  kFollow,
};

class AtomicFile {
 public:
  // mode is used for a new file (less the umask); an existing file keeps its mode,
  // and its owner and group where the process may give them (root, or the same
  // owner). Other hard links of a replaced file keep the old content.
  // With durable set, commit also syncs the data before renaming.
  AtomicFile(std::string path, mode_t mode, bool durable, Links links = Links::kReplace);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool open();
  bool write(const void* data, size_t size);
  // Closes the temporary file and renames it over the target; false on any failure.
  bool commit();
  // errno of the first failure, 0 when none (EISDIR, EINVAL or ENOENT for a refused
  // folder, other non-regular file or link that points nowhere).
  int error() const { return error_; }
  // The first failure in words: the system's error, or why the target was refused.
  const std::string& cause() const { return cause_; }
  // The file that is replaced: the path, or where its links lead.
  const std::string& target() const { return target_; }
  // The open temporary file; -1 before open and after commit.
  int descriptor() const { return fd_; }
  // Commit refuses (EEXIST) to replace a file that has appeared at the target since.
  void createOnly() { createOnly_ = true; }

 private:
  bool fail();
  bool refuse(int error, std::string cause);
  bool resolveTarget();
  std::string path_;
  std::string target_;
  std::string temp_;
  mode_t mode_;
  bool durable_;
  Links links_;
  int fd_ = -1;
  bool createOnly_ = false;
  int error_ = 0;
  std::string cause_;
  std::unique_ptr<TempCleanup> cleanup_;
};

// One call: open, write all, commit.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode,
                         bool durable);

}  // namespace kesto::platform
