#include "portkit/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "portkit/driver.h"
#include "portkit/system_calls.h"

namespace kesto::portkit {
namespace {

// The ioctl for each register, by offset from the base; 0 where there is none.
constexpr unsigned long kReadRequest[kRegistersPerPort] = {PPRDATA, PPRSTATUS, PPRCONTROL};
constexpr unsigned long kWriteRequest[kRegistersPerPort] = {PPWDATA, 0, PPWCONTROL};

}  // namespace

std::string ppdevPath(int number) {
  return "/dev/parport" + std::to_string(number);
}

Claim claimPpdev(int number, int& fd, std::string& why) {
  const SystemCalls& calls = systemCalls();
  const std::string path = ppdevPath(number);
  fd = calls.open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    why = path + ": " + std::strerror(errno);
    return Claim::kUnavailable;
  }
  const char* step = "PPEXCL";
  bool claimed = calls.ioctl(fd, PPEXCL, nullptr) == 0;
  if (claimed) {
    step = "PPCLAIM";
    claimed = calls.ioctl(fd, PPCLAIM, nullptr) == 0;
  }
  if (claimed) return Claim::kClaimed;
  why = path + " is in use (" + step + ": " + std::strerror(errno) + ")";
  calls.close(fd);
  fd = -1;
  return Claim::kHeld;
}

void releasePpdev(int fd) {
  const SystemCalls& calls = systemCalls();
  calls.ioctl(fd, PPRELEASE, nullptr);
  calls.close(fd);
}

uint8_t ppdevIn(int fd, uint16_t offset) {
  unsigned char value = 0xFF;
  if (systemCalls().ioctl(fd, kReadRequest[offset], &value) != 0) return 0xFF;
  return value;
}

void ppdevOut(int fd, uint16_t offset, uint8_t value) {
  if (kWriteRequest[offset] == 0) return;
  unsigned char byte = value;
  systemCalls().ioctl(fd, kWriteRequest[offset], &byte);
}

}  // namespace kesto::portkit
