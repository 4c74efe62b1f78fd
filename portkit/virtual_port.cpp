#include "portkit/virtual_port.h"

#include <utility>

#include "platform/clock.h"
#include "vtarget/state_lock.h"

namespace kesto::portkit {
namespace {

DeviceOpener& deviceOpener() {
  static DeviceOpener opener;
  return opener;
}

class VirtualPort final : public Driver {
 public:
  VirtualPort(std::unique_ptr<vtarget::PortDevice> device, std::unique_ptr<vtarget::StateLock> lock)
      : device_(std::move(device)), lock_(std::move(lock)) {}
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
    lock_.reset();
    return true;
  }

 private:
  std::unique_ptr<vtarget::PortDevice> device_;
  std::unique_ptr<vtarget::StateLock> lock_;
  uint8_t data_ = 0;
  uint8_t control_ = 0;
};

}  // namespace

std::unique_ptr<Driver> openVirtualPort(const std::string& stateFile, const std::string& options,
                                        std::string& error) {
  std::unique_ptr<vtarget::StateLock> lock = vtarget::lockState(stateFile, error);
  if (lock == nullptr) return nullptr;
  const DeviceOpener& opener = deviceOpener();
  std::unique_ptr<vtarget::PortDevice> device =
      opener ? opener(stateFile, options, error) : vtarget::openDevice(stateFile, options, error);
  if (device == nullptr) return nullptr;
  return std::make_unique<VirtualPort>(std::move(device), std::move(lock));
}

void installDeviceOpener(DeviceOpener opener) {
  deviceOpener() = std::move(opener);
}

}  // namespace kesto::portkit
