/*
 * Takes the place of the operating system for the port kit: the constructor installs a table of
 * static functions, and those work on the machine that current points to. Opening, claiming and
 * locking change that machine's sets and maps, and later calls are answered from them, so a
 * register access by ioctl succeeds only after open and PPCLAIM. What is asked is logged in calls,
 * while misuse, such as a descriptor that is not open or a port without rights, goes to faults for
 * the test to look at. Errors the test has set up come back through errno, as from the kernel.
 */
#include "tests/portkit/fake_machine.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace kesto::test {
namespace {

const std::string kFolder = "/proc/sys/dev/parport";
const std::string kDevice = "/dev/parport";

struct RequestName {
  unsigned long request;
  const char* name;
};
// The requests ioctlOn answers. One that is not listed here appears in the records by its number.
const RequestName kRequests[] = {
    {PPEXCL, "PPEXCL"},       {PPCLAIM, "PPCLAIM"},       {PPRELEASE, "PPRELEASE"},
    {PPWDATA, "PPWDATA"},     {PPWCONTROL, "PPWCONTROL"}, {PPRDATA, "PPRDATA"},
    {PPRSTATUS, "PPRSTATUS"}, {PPRCONTROL, "PPRCONTROL"},
};

std::string requestName(unsigned long request) {
  for (const RequestName& known : kRequests) {
    if (known.request == request) return known.name;
  }
  return "ioctl " + hex(static_cast<unsigned>(request));
}

}  // namespace

// Null while no machine is in place. The static functions follow it unchecked, so they may run
// only during a machine's lifetime.
FakeMachine* FakeMachine::current = nullptr;

std::string hex(unsigned value) {
  // Room for "0x", the eight digits of a 32-bit value and the closing zero.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// The table is filled by position, so its order must match the fields of SystemCalls. previous_
// takes the old value of current before the body overwrites it.
FakeMachine::FakeMachine()
    : table_{open, close, ioctl, flock, ioperm, inb, outb, readFile, listFolder, stat},
      previous_(current) {
  current = this;
  portkit::installSystemCalls(&table_);
}

// Puts back the machine that was in place before, so nested machines must end in the reverse order
// of their making.
FakeMachine::~FakeMachine() {
  current = previous_;
  portkit::installSystemCalls(previous_ != nullptr ? &previous_->table_ : nullptr);
}

// Splits a path into port and remainder: "/proc/sys/dev/parport/parport0/devices/active" gives
// port 0 and rest "/devices/active", "/dev/parport1" gives port 1 and an empty rest. Null when the
// path has neither prefix or no port has that number.
FakeParport* FakeMachine::portAt(const std::string& path, std::string& rest) {
  for (const std::string& prefix : {kFolder + "/parport", kDevice}) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t digits = path.find_first_not_of("0123456789", prefix.size());
    if (digits == prefix.size()) return nullptr;
    rest = digits == std::string::npos ? "" : path.substr(digits);
    return port(std::stoi(path.substr(prefix.size())));
  }
  return nullptr;
}

// Looks up by parport number, not by place in the list. The pointer leads into ports and lasts
// only until that vector is changed.
FakeParport* FakeMachine::port(int number) {
  for (FakeParport& p : ports) {
    if (p.number == number) return &p;
  }
  return nullptr;
}

int FakeMachine::fail(int error) {
  errno = error;
  return -1;
}

int FakeMachine::open(const char* path, int flags, mode_t mode) {
  FakeMachine& m = *current;
  const std::string name = path;
  // Recorded before anything can fail, so refused opens show up too. The mode is added only with
  // O_CREAT, where it matters: 0644 reads "create 0x1a4".
  m.calls.push_back("open " + name + ((flags & O_CREAT) ? " create " + hex(mode) : ""));
  m.openFlags[name] = flags;
  // A set error wins over whether the file exists, so a test can refuse even a present device.
  if (auto error = m.openErrors.find(name); error != m.openErrors.end()) {
    return m.fail(error->second);
  }
  if (name.compare(0, kDevice.size(), kDevice) == 0) {
    const int number = std::stoi(name.substr(kDevice.size()));
    if (m.port(number) == nullptr) return m.fail(ENOENT);
  } else if (m.files.count(name) != 0) {
    if ((flags & O_CREAT) && (flags & O_EXCL)) return m.fail(EEXIST);
  } else {
    if (!(flags & O_CREAT)) return m.fail(ENOENT);
    m.files.insert(name);
  }
  // Numbers count up and are not used again, so a descriptor kept after its close is found out as
  // a fault instead of hitting a newer file.
  const int fd = m.nextFd_++;
  m.openFds[fd] = name;
  return fd;
}

int FakeMachine::close(int fd) {
  FakeMachine& m = *current;
  auto open = m.openFds.find(fd);
  if (open == m.openFds.end()) {
    m.faults.push_back("close of fd " + std::to_string(fd));
    return m.fail(EBADF);
  }
  m.calls.push_back("close " + open->second);
  m.locked.erase(open->second);
  if (open->second.compare(0, kDevice.size(), kDevice) == 0) {
    // Closing the device lets its claim go, as ppdev does.
    m.claimed.erase(std::stoi(open->second.substr(kDevice.size())));
  }
  // Last, because erasing the entry ends the life of the path that the lines above read through
  // it.
  m.openFds.erase(open);
  return 0;
}

int FakeMachine::ioctl(int fd, unsigned long request, void* argument) {
  FakeMachine& m = *current;
  auto open = m.openFds.find(fd);
  FakeParport* port = nullptr;
  if (open != m.openFds.end() && open->second.compare(0, kDevice.size(), kDevice) == 0) {
    port = m.port(std::stoi(open->second.substr(kDevice.size())));
  }
  // A descriptor of some other file, such as a lock file, is turned away just like one that is not
  // open.
  if (port == nullptr) {
    m.faults.push_back(requestName(request) + " on fd " + std::to_string(fd));
    return m.fail(EBADF);
  }
  return m.ioctlOn(open->second, *port, request, static_cast<unsigned char*>(argument));
}

int FakeMachine::ioctlOn(const std::string& path, FakeParport& port, unsigned long request,
                         unsigned char* value) {
  const std::string name = requestName(request);
  switch (request) {
    case PPEXCL:
      // Logged before the set error is applied, so a refused request is still seen in calls.
      calls.push_back(name + " " + path);
      return port.exclErrno != 0 ? fail(port.exclErrno) : 0;
    case PPCLAIM:
      calls.push_back(name + " " + path);
      if (port.claimErrno != 0) return fail(port.claimErrno);
      claimed.insert(port.number);
      return 0;
    case PPRELEASE:
      calls.push_back(name + " " + path);
      claimed.erase(port.number);
      return 0;
    default:
      break;
  }
  // Register requests need a claim first, as with ppdev, which also answers EINVAL.
  if (claimed.count(port.number) == 0) {
    faults.push_back(name + " on unclaimed " + path);
    return fail(EINVAL);
  }
  // Reads and writes share one byte for each register, so PPRDATA gives back what PPWDATA last
  // stored. The status byte has a read request only.
  uint8_t* reg = request == PPWDATA || request == PPRDATA         ? &port.data
                 : request == PPWCONTROL || request == PPRCONTROL ? &port.control
                 : request == PPRSTATUS                           ? &port.status
                                                                  : nullptr;
  if (reg == nullptr) {
    faults.push_back(name + " " + path);
    return fail(ENOTTY);
  }
  if (request == PPWDATA || request == PPWCONTROL) {
    *reg = *value;
    calls.push_back(name + " " + path + " " + hex(*value));
    return 0;
  }
  calls.push_back(name + " " + path);
  // Applies to register reads alone, and after the read has been logged. The caller's byte stays
  // untouched.
  if (port.readErrno != 0) return fail(port.readErrno);
  *value = *reg;
  return 0;
}

int FakeMachine::flock(int fd, int operation) {
  FakeMachine& m = *current;
  auto open = m.openFds.find(fd);
  if (open == m.openFds.end()) {
    m.faults.push_back("flock on fd " + std::to_string(fd));
    return m.fail(EBADF);
  }
  // A lock that could block or be shared is logged as "other", which makes a test's exact
  // comparison fail.
  const bool wanted = operation == (LOCK_EX | LOCK_NB);
  m.calls.push_back("flock " + open->second + (wanted ? " LOCK_EX|LOCK_NB" : " other"));
  if (m.lockedElsewhere.count(open->second) != 0) return m.fail(EWOULDBLOCK);
  m.locked.insert(open->second);
  return 0;
}

int FakeMachine::ioperm(unsigned long from, unsigned long count, int turnOn) {
  FakeMachine& m = *current;
  m.calls.push_back("ioperm " + hex(static_cast<unsigned>(from)) + " " + std::to_string(count) +
                    (turnOn ? " on" : " off"));
  // Only asking for rights can be refused; giving them back works even with iopermErrno set.
  if (turnOn && m.iopermErrno != 0) return m.fail(m.iopermErrno);
  // The end is left out: from 0x378 with count 3 covers 0x378, 0x379 and 0x37a.
  for (unsigned long a = from; a < from + count; ++a) {
    if (turnOn) {
      m.granted.insert(static_cast<uint16_t>(a));
    } else {
      m.granted.erase(static_cast<uint16_t>(a));
    }
  }
  return 0;
}

uint8_t FakeMachine::inb(uint16_t address) {
  FakeMachine& m = *current;
  m.calls.push_back("inb " + hex(address));
  if (m.granted.count(address) == 0) m.faults.push_back("inb " + hex(address) + " without rights");
  auto value = m.ioSpace.find(address);
  // An address the test gave no value reads as 0xFF, like a bus that nothing drives.
  return value != m.ioSpace.end() ? value->second : 0xFF;
}

// The value is logged but not kept: a later inb still reads what the test put in ioSpace.
void FakeMachine::outb(uint16_t address, uint8_t value) {
  FakeMachine& m = *current;
  m.calls.push_back("outb " + hex(address) + " " + hex(value));
  if (m.granted.count(address) == 0) m.faults.push_back("outb " + hex(address) + " without rights");
}

bool FakeMachine::readFile(const char* path, std::string& content) {
  FakeMachine& m = *current;
  const std::string name = path;
  m.calls.push_back("read " + name);
  std::string entry;
  if (const FakeParport* p = m.portAt(name, entry); p != nullptr && m.parportFolder &&
                                                    name.compare(0, kFolder.size(), kFolder) == 0) {
    const std::string* found = entry == "/base-addr"        ? &p->baseAddr
                               : entry == "/modes"          ? &p->modes
                               : entry == "/devices/active" ? &p->active
                                                            : nullptr;
    // An empty string stands for a missing entry, so it ends in ENOENT below instead of giving
    // empty content.
    if (found != nullptr && !found->empty()) {
      content = *found;
      return true;
    }
  } else if (auto file = m.contents.find(name); file != m.contents.end()) {
    content = file->second;
    return true;
  }
  errno = ENOENT;
  return false;
}

bool FakeMachine::listFolder(const char* path, std::vector<std::string>& names) {
  FakeMachine& m = *current;
  const std::string name = path;
  m.calls.push_back("list " + name);
  names.clear();
  std::string entry;
  if (name == kFolder && m.parportFolder) {
    // Names come in the order of ports, not sorted, so a test can check that the kit sorts them
    // itself.
    for (const FakeParport& p : m.ports) names.push_back("parport" + std::to_string(p.number));
    names.insert(names.end(), m.otherEntries.begin(), m.otherEntries.end());
    return true;
  }
  if (const FakeParport* p = m.portAt(name, entry); p != nullptr && m.parportFolder &&
                                                    entry == "/devices") {
    names = p->registered;
    names.push_back("active");
    return true;
  }
  if (auto folder = m.folders.find(name); folder != m.folders.end()) {
    names = folder->second;
    return true;
  }
  errno = ENOENT;
  return false;
}

int FakeMachine::stat(const char* path, struct stat* st) {
  FakeMachine& m = *current;
  const std::string name = path;
  m.calls.push_back("stat " + name);
  std::string rest;
  const FakeParport* p = m.portAt(name, rest);
  const auto error = m.openErrors.find(name);
  // Only the bare device path of a known port has a stat. ENOENT in openErrors makes the file
  // missing, whereas EACCES does not, since looking at a file needs no right to open it.
  if (p == nullptr || !rest.empty() || name.compare(0, kDevice.size(), kDevice) != 0 ||
      (error != m.openErrors.end() && error->second == ENOENT)) {
    return m.fail(ENOENT);
  }
  *st = {};
  st->st_mode = S_IFCHR | p->deviceMode;
  st->st_uid = p->deviceOwner;
  st->st_gid = p->deviceGroup;
  return 0;
}

}  // namespace kesto::test
