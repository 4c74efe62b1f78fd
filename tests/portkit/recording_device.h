// A test device for the virtual port: its status register reads as set, every write
// is recorded with its register and time, and closing can be made to fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "portkit/virtual_port.h"
#include "vtarget/port_device.h"

namespace kesto::test {

struct DeviceLog {
  struct Write {
    char reg;  // 'D' data, 'C' control
    uint8_t value;
    uint64_t timeNs;
  };
  uint8_t status = 0x20;
  std::string closeError;  // when set, close fails with it
  std::string openError;   // when set, the opener refuses with it
  vtarget::AccessLatency latency;  // what the device asks each access of its port to take

  std::string stateFile;  // as the opener was asked
  std::string options;
  std::vector<Write> writes;
  std::vector<uint64_t> statusReads;  // times
  int closes = 0;
};

class RecordingDevice : public vtarget::PortDevice {
 public:
  explicit RecordingDevice(std::shared_ptr<DeviceLog> log) : log_(std::move(log)) {}
  void writeData(uint8_t value, uint64_t timeNs) override;
  void writeControl(uint8_t value, uint64_t timeNs) override;
  uint8_t readStatus(uint64_t timeNs) override;
  bool close(std::string& error) override;
  vtarget::AccessLatency accessLatency() const override { return log_->latency; }

 private:
  std::shared_ptr<DeviceLog> log_;
};

// An opener for portkit::installDeviceOpener that hands out devices recording into log.
portkit::DeviceOpener recordingOpener(std::shared_ptr<DeviceLog> log);

}  // namespace kesto::test
