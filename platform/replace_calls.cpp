/*
 * Keeps one process-wide atomic pointer to the table in use; null stands for the constant system
 * table, so lookups work before any install.
 */
#include "platform/replace_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

namespace kesto::platform {
namespace {

int systemMakeTemporary(char* pattern, int flags) {
  return ::mkostemp(pattern, flags);
}
ssize_t systemWrite(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}
int systemFsync(int fd) {
  return ::fsync(fd);
}
int systemClose(int fd) {
  return ::close(fd);
}
int systemRename(const char* from, const char* to, unsigned flags) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

const ReplaceCalls realSystem{systemMakeTemporary, systemWrite, systemFsync, systemClose,
                              systemRename};
std::atomic<const ReplaceCalls*> installed{nullptr};

}  // namespace

const ReplaceCalls& replaceCalls() {
  // Pairs with the release store in installReplaceCalls: whoever sees a new table also sees its
  // entries filled in.
  const ReplaceCalls* calls = installed.load(std::memory_order_acquire);
  return calls != nullptr ? *calls : realSystem;
}

const ReplaceCalls& systemReplaceCalls() {
  return realSystem;
}

void installReplaceCalls(const ReplaceCalls* replacement) {
  // Only the pointer is kept, so the table must outlive every use of it.
  installed.store(replacement, std::memory_order_release);
}

}  // namespace kesto::platform
