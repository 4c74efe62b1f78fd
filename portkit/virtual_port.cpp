#include "portkit/virtual_port.h"

#include <utility>

#include "platform/clock.h"
#include "portkit/trace_file.h"
#include "vtarget/state_lock.h"

namespace kesto::portkit {
namespace {

DeviceOpener& deviceOpener() {
  static DeviceOpener opener;
  return opener;
}

class VirtualPort final : public Driver {
 public:
  VirtualPort(std::unique_ptr<vtarget::PortDevice> device, std::unique_ptr<vtarget::StateLock> lock,
              std::unique_ptr<TraceFile> trace)
      : device_(std::move(device)), lock_(std::move(lock)), trace_(std::move(trace)) {}
  VirtualPort(const VirtualPort&) = delete;
  VirtualPort& operator=(const VirtualPort&) = delete;

  // Data and control read back the last value written; the status comes from the device.
  uint8_t in(uint16_t address) override {
    const uint64_t now = platform::monotonicNs();
    uint8_t value = 0xFF;
    switch (address) {
      case kVirtualBase + kDataOffset:
        value = data_;
        break;
      case kVirtualBase + kStatusOffset:
        value = device_->readStatus(now);
        break;
      case kVirtualBase + kControlOffset:
        value = control_;
        break;
      default:
        return value;
    }
    if (trace_) trace_->read(address - kVirtualBase, value, now);
    return value;
  }

  void out(uint16_t address, uint8_t value) override {
    const uint64_t now = platform::monotonicNs();
    switch (address) {
      case kVirtualBase + kDataOffset:
        data_ = value;
        device_->writeData(value, now);
        break;
      case kVirtualBase + kStatusOffset:
        break;  // an input register: the write reaches nothing
      case kVirtualBase + kControlOffset:
        control_ = value;
        device_->writeControl(value, now);
        break;
      default:
        return;
    }
    if (trace_) trace_->write(address - kVirtualBase, value, now);
  }

  std::vector<uint16_t> bases() const override { return {kVirtualBase}; }

  // The device saves its state first; when it cannot, the port stays held so that
  // nothing is lost silently and the caller learns of it.
  bool close(std::string& error) override {
    if (!device_->close(error)) return false;
    trace_.reset();
    lock_.reset();
    return true;
  }

 private:
  std::unique_ptr<vtarget::PortDevice> device_;
  std::unique_ptr<vtarget::StateLock> lock_;
  std::unique_ptr<TraceFile> trace_;
  uint8_t data_ = 0;
  uint8_t control_ = 0;
};

}  // namespace

std::unique_ptr<Driver> openVirtualPort(const std::string& stateFile, const std::string& options,
                                        std::string& error, const std::string& traceFile) {
  std::unique_ptr<vtarget::StateLock> lock = vtarget::lockState(stateFile, error);
  if (lock == nullptr) return nullptr;
  std::unique_ptr<TraceFile> trace;
  if (!traceFile.empty()) {
    trace = TraceFile::open(traceFile, platform::monotonicNs(), error);
    if (trace == nullptr) return nullptr;
  }
  const DeviceOpener& opener = deviceOpener();
  std::unique_ptr<vtarget::PortDevice> device =
      opener ? opener(stateFile, options, error) : vtarget::openDevice(stateFile, options, error);
  if (device == nullptr) return nullptr;
  return std::make_unique<VirtualPort>(std::move(device), std::move(lock), std::move(trace));
}

void installDeviceOpener(DeviceOpener opener) {
  deviceOpener() = std::move(opener);
}

}  // namespace kesto::portkit
