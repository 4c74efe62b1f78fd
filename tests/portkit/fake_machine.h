// A machine with parallel ports, put in place of the real system calls of the port
// kit's ppdev and direct backends for its lifetime. It keeps the state the kernel
// would (open files, claimed ports, granted I/O ranges, held locks) and records
// every call in order. A machine made while another is in place stands in for it
// until it ends.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "portkit/system_calls.h"

namespace kesto::test {

struct FakeParport {
  int number;            // parportN
  std::string baseAddr;  // content of its base-addr entry; empty: the entry is missing
  int exclErrno = 0;     // PPEXCL fails with this
  int claimErrno = 0;    // PPCLAIM fails with this (another holds the port)
  uint8_t status = 0x87;
  uint8_t data = 0;
  uint8_t control = 0;
  int readErrno = 0;  // register reads fail with this
  std::string modes = "PCSPP,TRISTATE,COMPAT,EPP,ECP\n";  // its modes entry
  std::string active = "none\n";                          // its devices/active entry
  std::vector<std::string> registered{};  // devices registered on it ("lp", "ppdev0")
  // Its device file /dev/parportN, unless openErrors makes it missing (ENOENT).
  mode_t deviceMode = 0660;
  uid_t deviceOwner = 0;
  gid_t deviceGroup = 7;
};

class FakeMachine {
 public:
  FakeMachine();
  ~FakeMachine();
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;

  // Set up by the test.
  bool parportFolder = true;              // /proc/sys/dev/parport exists
  std::vector<std::string> otherEntries;  // further names in it, such as "default"
  std::vector<FakeParport> ports;         // listed in this order
  std::map<std::string, int> openErrors;  // open(path) fails with this errno
  int iopermErrno = 0;                    // 0: the process may have port rights
  std::set<std::string> files;            // files that exist (lock files)
  std::set<std::string> lockedElsewhere;  // files another process holds a flock on
  std::map<uint16_t, uint8_t> ioSpace;    // what inb reads
  // Whole files that readFile gives (/proc/modules, /proc/self/status, /etc/group, ...)
  // and folders listFolder gives (/sys/module), beside the port entries.
  std::map<std::string, std::string> contents;
  std::map<std::string, std::vector<std::string>> folders;

  // Seen by the test.
  std::vector<std::string> calls;   // "open /dev/parport0", "PPCLAIM /dev/parport0", ...
  std::set<int> claimed;            // parport numbers claimed through ppdev
  std::set<uint16_t> granted;       // addresses the process has rights to
  std::set<std::string> locked;     // files this process holds a flock on
  std::vector<std::string> faults;  // port instructions without rights, calls on bad fds
  std::map<int, std::string> openFds;
  std::map<std::string, int> openFlags;  // flags of the last open of each path

  FakeParport* port(int number);

 private:
  static FakeMachine* current;
  static int open(const char* path, int flags, mode_t mode);
  static int close(int fd);
  static int ioctl(int fd, unsigned long request, void* argument);
  static int flock(int fd, int operation);
  static int ioperm(unsigned long from, unsigned long count, int turnOn);
  static uint8_t inb(uint16_t address);
  static void outb(uint16_t address, uint8_t value);
  static bool readFile(const char* path, std::string& content);
  static bool listFolder(const char* path, std::vector<std::string>& names);
  static int stat(const char* path, struct stat* st);
  // The port whose entry below /proc/sys/dev/parport, or whose device file, path names;
  // rest gets what follows "parportN".
  FakeParport* portAt(const std::string& path, std::string& rest);

  int ioctlOn(const std::string& path, FakeParport& port, unsigned long request,
              unsigned char* value);
  int fail(int error);

  portkit::SystemCalls table_;
  FakeMachine* previous_;
  int nextFd_ = 1000;
};

// "0x378" style, for records.
std::string hex(unsigned value);

}  // namespace kesto::test
