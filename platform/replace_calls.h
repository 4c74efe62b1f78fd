// The system calls of the atomic replace go through this table, so tests can make one
// of them fail (a full disk, an I/O error at sync or close) and see that the old file
// stays. Calls that fail return -1 and set errno, as the system's do.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kesto::platform {

struct ReplaceCalls {
  int (*makeTemporary)(char* pattern, int flags);  // mkostemp
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to, unsigned flags);  // renameat2
};

// The table in use: the real system's unless one is installed.
const ReplaceCalls& replaceCalls();
// The real system's table, for a test's table to hand on the calls it leaves alone.
const ReplaceCalls& systemReplaceCalls();
// Installs a table (tests); nullptr restores the real system's.
void installReplaceCalls(const ReplaceCalls* replacement);

}  // namespace kesto::platform
