// Opening the QM4870 model behind a state file.
#include "vtarget/port_device.h"

namespace kesto::vtarget {
namespace {

// Nothing answers yet: MISO (status bit 5) reads high.
class SilentDevice : public PortDevice {
 public:
  void writeData(uint8_t, uint64_t) override {}
  void writeControl(uint8_t, uint64_t) override {}
  uint8_t readStatus(uint64_t) override { return 0x20; }
  bool close(std::string&) override { return true; }
};

}  // namespace

std::unique_ptr<PortDevice> openDevice(const std::string& stateFile, const std::string&,
                                       std::string& error) {
  if (stateFile.empty()) {
    error = "no state file named";
    return nullptr;
  }
  return std::make_unique<SilentDevice>();
}

}  // namespace kesto::vtarget
