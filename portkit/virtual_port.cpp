#include "portkit/virtual_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/clock.h"

namespace kesto::portkit {
namespace {

DeviceOpener& deviceOpener() {
  static DeviceOpener opener;
  return opener;
}

class VirtualPort final : public Driver {
 public:
  VirtualPort(std::unique_ptr<vtarget::PortDevice> device, int lockFd)
      : device_(std::move(device)), lockFd_(lockFd) {}
  ~VirtualPort() override {
    if (lockFd_ >= 0) ::close(lockFd_);
  }
  VirtualPort(const VirtualPort&) = delete;
  VirtualPort& operator=(const VirtualPort&) = delete;

  // Data and control read back the last value written; the status comes from the device.
  uint8_t in(uint16_t address) override {
    switch (address) {
      case kVirtualBase + kDataOffset:
        return data_;
      case kVirtualBase + kStatusOffset:
        return device_->readStatus(platform::monotonicNs());
      case kVirtualBase + kControlOffset:
        return control_;
      default:
        return 0xFF;
    }
  }

  void out(uint16_t address, uint8_t value) override {
    switch (address) {
      case kVirtualBase + kDataOffset:
        data_ = value;
        device_->writeData(value, platform::monotonicNs());
        break;
      case kVirtualBase + kControlOffset:
        control_ = value;
        device_->writeControl(value, platform::monotonicNs());
        break;
      default:
        break;
    }
  }

  std::vector<uint16_t> bases() const override { return {kVirtualBase}; }

  // The device saves its state first; when it cannot, the port stays held so that
  // nothing is lost silently and the caller learns of it.
  bool close(std::string& error) override {
    if (!device_->close(error)) return false;
    ::close(lockFd_);
    lockFd_ = -1;
    return true;
  }

 private:
  std::unique_ptr<vtarget::PortDevice> device_;
  int lockFd_;
  uint8_t data_ = 0;
  uint8_t control_ = 0;
};

// The lock file beside the state file, locked without waiting; -1 with the reason.
int lockStateFile(const std::string& stateFile, std::string& error) {
  const std::string lockPath = stateFile + ".lock";
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = lockPath + ": " + std::strerror(errno);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK
                ? "the virtual target " + stateFile + " is in use by another process"
                : lockPath + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<Driver> openVirtualPort(const std::string& stateFile, const std::string& options,
                                        std::string& error) {
  const int lockFd = lockStateFile(stateFile, error);
  if (lockFd < 0) return nullptr;
  const DeviceOpener& opener = deviceOpener();
  std::unique_ptr<vtarget::PortDevice> device =
      opener ? opener(stateFile, options, error) : vtarget::openDevice(stateFile, options, error);
  if (device == nullptr) {
    ::close(lockFd);
    return nullptr;
  }
  return std::make_unique<VirtualPort>(std::move(device), lockFd);
}

void installDeviceOpener(DeviceOpener opener) {
  deviceOpener() = std::move(opener);
}

}  // namespace kesto::portkit
