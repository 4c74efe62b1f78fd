// Every operating-system call of the real-port backends (ppdev and direct I/O) goes
// through this table, so tests can put a fake machine with parallel ports in place
// of the real one. Calls that fail return -1 (false) and set errno.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kesto::portkit {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  int (*flock)(int fd, int operation);
  int (*ioperm)(unsigned long from, unsigned long count, int turnOn);
  uint8_t (*inb)(uint16_t address);
  void (*outb)(uint16_t address, uint8_t value);
  // The whole of a small file (the /proc entries).
  bool (*readFile)(const char* path, std::string& content);
  // The names in a folder, without "." and "..".
  bool (*listFolder)(const char* path, std::vector<std::string>& names);
  int (*stat)(const char* path, struct stat* st);
};

// The table in use: the real system's unless one is installed.
const SystemCalls& systemCalls();
// Installs a table (tests: a fake machine); nullptr restores the real system's.
void installSystemCalls(const SystemCalls* replacement);

}  // namespace kesto::portkit
