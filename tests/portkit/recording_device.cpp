/*
 * Device calls land in, or are answered from, one shared DeviceLog, so a test holding the same
 * pointer can set answers beforehand and read the traffic even after the device is gone.
 */
#include "tests/portkit/recording_device.h"

#include <utility>

namespace kesto::test {

void RecordingDevice::writeData(uint8_t value, uint64_t timeNs) {
  log_->writes.push_back({'D', value, timeNs});
}

void RecordingDevice::writeControl(uint8_t value, uint64_t timeNs) {
  log_->writes.push_back({'C', value, timeNs});
}

uint8_t RecordingDevice::readStatus(uint64_t timeNs) {
  log_->statusReads.push_back(timeNs);
  return log_->status;
}

bool RecordingDevice::close(std::string& error) {
  ++log_->closes;
  error = log_->closeError;
  return error.empty();
}

portkit::DeviceOpener recordingOpener(std::shared_ptr<DeviceLog> log) {
  return [log](const std::string& stateFile, const std::string& options,
               std::string& error) -> std::unique_ptr<vtarget::PortDevice> {
    log->stateFile = stateFile;
    log->options = options;
    // The request is logged before this check, so a refused opening still shows what was asked
    // for.
    if (!log->openError.empty()) {
      error = log->openError;
      return nullptr;
    }
    return std::make_unique<RecordingDevice>(log);
  };
}

}  // namespace kesto::test
