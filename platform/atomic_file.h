// Replacing a file whole: the new content goes to a temporary file beside it and is
// renamed over it only when every write succeeded, so a failure or a crash mid-write
// leaves the old content.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace kesto::platform {

class AtomicFile {
 public:
  // mode is used for a new file (less the umask); an existing file keeps its own.
  // With durable set, commit also syncs the data before renaming.
  AtomicFile(std::string path, mode_t mode, bool durable);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool open();
  bool write(const void* data, size_t size);
  // Closes the temporary file and renames it over the target; false on any failure.
  bool commit();
  // errno of the first failure, 0 when none.
  int error() const { return error_; }

 private:
  bool fail();
  std::string path_;
  std::string temp_;
  mode_t mode_;
  bool durable_;
  int fd_ = -1;
  int error_ = 0;
};

// One call: open, write all, commit.
bool writeFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode,
                         bool durable);

}  // namespace kesto::platform
