// What hangs on the virtual parallel port: the port kit's virtual backend hands it
// the writes of the data and control registers with their times, and asks it for
// the status register.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kesto::vtarget {

// How long each register access of the virtual port takes, as a real bus cycle or a
// ppdev request would: latencyNs, and up to jitterNs more at random.
struct AccessLatency {
  uint64_t latencyNs = 0;
  uint64_t jitterNs = 0;
};

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual void writeData(uint8_t value, uint64_t timeNs) = 0;
  virtual void writeControl(uint8_t value, uint64_t timeNs) = 0;
  virtual uint8_t readStatus(uint64_t timeNs) = 0;
  // The driver closes: the device saves what it must. False with a reason on failure.
  virtual bool close(std::string& error) = 0;
  // What each access of the port the device hangs on costs; nothing unless asked.
  virtual AccessLatency accessLatency() const { return {}; }
};

// The QM4870 model behind the state file named by KESTO_VIRTUAL_TARGET, with the
// comma-separated options of KESTO_VIRTUAL_OPTIONS. Null, with the reason in error,
// when the file or the options are refused.
std::unique_ptr<PortDevice> openDevice(const std::string& stateFile, const std::string& options,
                                       std::string& error);

}  // namespace kesto::vtarget
