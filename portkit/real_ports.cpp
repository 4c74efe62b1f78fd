#include "portkit/real_ports.h"

#include <utility>

#include "portkit/direct_port.h"
#include "portkit/parport_list.h"
#include "portkit/port_kit.h"
#include "portkit/ppdev_port.h"
#include "portkit/system_calls.h"

namespace kesto::portkit {
namespace {

enum class Access { kPpdev, kDirect };

struct ClaimedPort {
  uint16_t base;
  Access access;
  int fd;  // the ppdev device, or the direct port's lock file
};

class RealPorts final : public Driver {
 public:
  explicit RealPorts(std::vector<ClaimedPort> ports) : ports_(std::move(ports)) {}
  ~RealPorts() override { releaseAll(); }
  RealPorts(const RealPorts&) = delete;
  RealPorts& operator=(const RealPorts&) = delete;

  uint8_t in(uint16_t address) override {
    for (const ClaimedPort& port : ports_) {
      const auto offset = static_cast<uint16_t>(address - port.base);
      if (offset >= kRegistersPerPort) continue;
      return port.access == Access::kPpdev ? ppdevIn(port.fd, offset) : systemCalls().inb(address);
    }
    return 0xFF;
  }

  void out(uint16_t address, uint8_t value) override {
    for (const ClaimedPort& port : ports_) {
      const auto offset = static_cast<uint16_t>(address - port.base);
      if (offset >= kRegistersPerPort) continue;
      if (port.access == Access::kPpdev) {
        ppdevOut(port.fd, offset, value);
      } else {
        systemCalls().outb(address, value);
      }
      return;
    }
  }

  std::vector<uint16_t> bases() const override {
    std::vector<uint16_t> result;
    for (const ClaimedPort& port : ports_) result.push_back(port.base);
    return result;
  }

  bool close(std::string&) override {
    releaseAll();
    return true;
  }

 private:
  void releaseAll() {
    for (const ClaimedPort& port : ports_) {
      if (port.access == Access::kPpdev) {
        releasePpdev(port.fd);
      } else {
        releaseDirect(port.base, port.fd);
      }
    }
    ports_.clear();
  }

  std::vector<ClaimedPort> ports_;
};

// ppdev first; direct I/O only when the device file cannot be opened at all, never
// around a port that someone holds through ppdev.
bool claim(const ListedPort& listed, std::vector<ClaimedPort>& ports, std::string& why) {
  int fd = -1;
  const Claim ppdev = claimPpdev(listed.number, fd, why);
  if (ppdev == Claim::kClaimed) {
    ports.push_back({listed.base, Access::kPpdev, fd});
    return true;
  }
  if (ppdev == Claim::kHeld) return false;
  std::string directWhy;
  if (claimDirect(listed.base, fd, directWhy) == Claim::kClaimed) {
    ports.push_back({listed.base, Access::kDirect, fd});
    return true;
  }
  why += "; " + directWhy;
  return false;
}

}  // namespace

std::unique_ptr<Driver> openRealPorts(std::vector<std::string>& leftOut) {
  const std::vector<ListedPort> listed = listParports();
  std::vector<ClaimedPort> ports;
  for (const ListedPort& port : listed) {
    if (ports.size() == kMaxPorts) break;
    const std::string name = "parport" + std::to_string(port.number);
    std::string why;
    if (port.base == 0) {
      leftOut.push_back(name + " left out: no usable base address");
    } else if (!claim(port, ports, why)) {
      leftOut.push_back(name + " left out: " + why);
    }
  }
  if (!listed.empty() && ports.empty()) return nullptr;
  return std::make_unique<RealPorts>(std::move(ports));
}

}  // namespace kesto::portkit
