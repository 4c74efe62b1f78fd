#include "portkit/real_ports.h"

#include <utility>

#include "portkit/direct_port.h"
#include "portkit/parport_list.h"
#include "portkit/port_kit.h"
#include "portkit/ppdev_port.h"
#include "portkit/system_calls.h"

namespace kesto::portkit {
namespace {

struct ClaimedPort {
  PortEntry entry;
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
      const auto offset = static_cast<uint16_t>(address - port.entry.base);
      if (offset >= kRegistersPerPort) continue;
      return port.entry.access == Access::kPpdev ? ppdevIn(port.fd, offset)
                                                 : systemCalls().inb(address);
    }
    return 0xFF;
  }

  void out(uint16_t address, uint8_t value) override {
    for (const ClaimedPort& port : ports_) {
      const auto offset = static_cast<uint16_t>(address - port.entry.base);
      if (offset >= kRegistersPerPort) continue;
      if (port.entry.access == Access::kPpdev) {
        ppdevOut(port.fd, offset, value);
      } else {
        systemCalls().outb(address, value);
      }
      return;
    }
  }

  std::vector<PortEntry> ports() const override {
    std::vector<PortEntry> result;
    for (const ClaimedPort& port : ports_) result.push_back(port.entry);
    return result;
  }

  bool close(std::string&) override {
    releaseAll();
    return true;
  }

 private:
  void releaseAll() {
    for (const ClaimedPort& port : ports_) {
      if (port.entry.access == Access::kPpdev) {
        releasePpdev(port.fd);
      } else {
        releaseDirect(port.entry.base, port.fd);
      }
    }
    ports_.clear();
  }

  std::vector<ClaimedPort> ports_;
};

// ppdev first; direct I/O only when the device file cannot be opened at all, never
// around a port that someone holds through ppdev. When it is held, holder says by whom.
bool claim(const ListedPort& listed, std::vector<ClaimedPort>& ports, std::string& why,
           std::string& holder) {
  int fd = -1;
  const Claim ppdev = claimPpdev(listed.number, fd, why);
  if (ppdev == Claim::kClaimed) {
    ports.push_back({{listed.base, Access::kPpdev, listed.number}, fd});
    return true;
  }
  if (ppdev == Claim::kHeld) {
    holder = activeDevice(listed.number);
    if (holder.empty()) holder = "another program";
    return false;
  }
  std::string directWhy;
  const Claim direct = claimDirect(listed.base, fd, directWhy);
  if (direct == Claim::kClaimed) {
    ports.push_back({{listed.base, Access::kDirect, listed.number}, fd});
    return true;
  }
  if (direct == Claim::kHeld) holder = "another kesto process";
  why += "; " + directWhy;
  return false;
}

}  // namespace

std::unique_ptr<Driver> openRealPorts(std::vector<LeftOutPort>& leftOut) {
  const std::vector<ListedPort> listed = listParports();
  std::vector<ClaimedPort> ports;
  for (const ListedPort& port : listed) {
    if (ports.size() == kMaxPorts) break;
    LeftOutPort left{port.number, port.base, {}, {}};
    if (port.base == 0) {
      left.reason = "no usable base address";
    } else if (claim(port, ports, left.reason, left.holder)) {
      continue;
    }
    leftOut.push_back(left);
  }
  if (!listed.empty() && ports.empty()) return nullptr;
  return std::make_unique<RealPorts>(std::move(ports));
}

}  // namespace kesto::portkit
