#include "portkit/virtual_port.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "portkit/trace_file.h"
#include "vtarget/port_options.h"
#include "vtarget/random.h"
#include "vtarget/state_lock.h"

namespace kesto::portkit {
namespace {

constexpr size_t kMaxVirtualPorts = std::size(kVirtualBases);

DeviceOpener& deviceOpener() {
  static DeviceOpener opener;
  return opener;
}

// One port: its device, the lock that holds it, its trace when one is asked for, the
// data and control latches, and what an access costs. Only the thread that drives the
// port touches it.
struct WiredPort {
  uint16_t base;
  std::unique_ptr<vtarget::PortDevice> device;
  std::unique_ptr<vtarget::StateLock> lock;
  std::unique_ptr<TraceFile> trace;
  uint8_t data = 0;
  uint8_t control = 0;
  vtarget::AccessLatency latency{};
  uint64_t jitterState = 1;
};

// Spins for the port's access latency before the access takes effect, as a bus cycle
// or a ppdev request holds up the caller; the time the access takes effect.
uint64_t settle(WiredPort& port) {
  uint64_t ns = port.latency.latencyNs;
  if (port.latency.jitterNs != 0) {
    ns += vtarget::nextRandom(port.jitterState) % (port.latency.jitterNs + 1);
  }
  uint64_t now = platform::monotonicNs();
  for (const uint64_t until = now + ns; now < until;) now = platform::monotonicNs();
  return now;
}

class VirtualPort final : public Driver {
 public:
  // bases: every port's, 0 for one left out.
  VirtualPort(std::vector<WiredPort> ports, std::vector<uint16_t> bases)
      : ports_(std::move(ports)), bases_(std::move(bases)) {}
  VirtualPort(const VirtualPort&) = delete;
  VirtualPort& operator=(const VirtualPort&) = delete;

  // Data and control read back the last value written; the status comes from the device.
  uint8_t in(uint16_t address) override {
    uint16_t offset = 0;
    WiredPort* port = find(address, offset);
    if (port == nullptr) return 0xFF;
    const uint64_t now = settle(*port);
    uint8_t value = port->control;
    if (offset == kDataOffset) value = port->data;
    if (offset == kStatusOffset) value = port->device->readStatus(now);
    if (port->trace) port->trace->read(offset, value, now);
    return value;
  }

  void out(uint16_t address, uint8_t value) override {
    uint16_t offset = 0;
    WiredPort* port = find(address, offset);
    if (port == nullptr) return;
    const uint64_t now = settle(*port);
    switch (offset) {
      case kDataOffset:
        port->data = value;
        port->device->writeData(value, now);
        break;
      case kControlOffset:
        port->control = value;
        port->device->writeControl(value, now);
        break;
      default:
        break;  // the status register is an input: the write reaches nothing
    }
    if (port->trace) port->trace->write(offset, value, now);
  }

  // A port left out keeps its number, with no address and no way to reach it.
  std::vector<PortEntry> ports() const override {
    std::vector<PortEntry> result;
    for (const uint16_t base : bases_) {
      result.push_back({base, base != 0 ? Access::kVirtual : Access::kNone, -1});
    }
    return result;
  }

  // Each device saves its state first; one that cannot keeps its port held, so that
  // nothing is lost silently and the caller learns of it. The others let theirs go.
  bool close(std::string& error) override {
    std::vector<WiredPort> kept;
    for (WiredPort& port : ports_) {
      std::string why;
      if (port.device->close(why)) continue;
      error += (error.empty() ? "" : "; ") + why;
      kept.push_back(std::move(port));
    }
    ports_ = std::move(kept);
    return ports_.empty();
  }

 private:
  WiredPort* find(uint16_t address, uint16_t& offset) {
    for (WiredPort& port : ports_) {
      offset = static_cast<uint16_t>(address - port.base);
      if (offset < kRegistersPerPort) return &port;
    }
    return nullptr;
  }

  std::vector<WiredPort> ports_;
  std::vector<uint16_t> bases_;
};

// The port number of the first empty name in a list, 0 when none is empty.
int firstEmptyName(const std::vector<std::string>& names) {
  const auto empty = std::find(names.begin(), names.end(), std::string());
  return empty == names.end() ? 0 : static_cast<int>(empty - names.begin()) + 1;
}

// At most three names, none empty, none twice (one device cannot hang on two ports).
bool namesUsable(const std::vector<std::string>& names, std::string& error) {
  if (std::all_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); })) {
    error =
        "KESTO_VIRTUAL_TARGET is set but names no state file; no port is opened (unset it "
        "for the real ports)";
    return false;
  }
  if (names.size() > kMaxVirtualPorts) {
    error = "KESTO_VIRTUAL_TARGET names " + std::to_string(names.size()) +
            " state files; the virtual ports are LPT1 to LPT3";
    return false;
  }
  if (const int port = firstEmptyName(names); port != 0) {
    error = "KESTO_VIRTUAL_TARGET names no state file for the virtual LPT" + std::to_string(port);
    return false;
  }
  for (auto name = names.begin(); name != names.end(); ++name) {
    if (std::find(names.begin(), name, *name) != name) {
      error = "KESTO_VIRTUAL_TARGET names " + *name + " twice";
      return false;
    }
  }
  return true;
}

// The trace file of each of count ports: none, one that all ports share, or one a port
// in their order; empty when traceFiles names none.
bool traceNamesFor(const std::string& traceFiles, size_t count, std::vector<std::string>& names,
                   std::string& error) {
  names.clear();
  if (traceFiles.empty()) return true;
  names = splitNames(traceFiles);
  if (names.size() != 1 && names.size() != count) {
    error = "KESTO_VIRTUAL_TRACE names " + std::to_string(names.size()) + " trace files for " +
            std::to_string(count) + " virtual ports; give one for all or one for each";
    return false;
  }
  if (const int port = firstEmptyName(names); port != 0) {
    error = "KESTO_VIRTUAL_TRACE names no trace file for the virtual LPT" + std::to_string(port);
    return false;
  }
  if (names.size() == 1) names.resize(count, names.front());
  return true;
}

std::unique_ptr<vtarget::PortDevice> openOne(const std::string& stateFile,
                                             const std::string& options, std::string& error) {
  const DeviceOpener& opener = deviceOpener();
  return opener ? opener(stateFile, options, error)
                : vtarget::openDevice(stateFile, options, error);
}

}  // namespace

std::vector<std::string> splitNames(const std::string& stateFiles) {
  std::vector<std::string> names;
  size_t start = 0;
  while (true) {
    const size_t colon = stateFiles.find(':', start);
    names.push_back(stateFiles.substr(start, colon == std::string::npos ? colon : colon - start));
    if (colon == std::string::npos) return names;
    start = colon + 1;
  }
}

std::unique_ptr<Driver> openVirtualPort(const std::string& stateFiles, const std::string& options,
                                        std::vector<std::string>& leftOut, std::string& error,
                                        const std::string& traceFiles) {
  const std::vector<std::string> names = splitNames(stateFiles);
  if (!namesUsable(names, error)) return nullptr;
  const int count = static_cast<int>(names.size());
  std::vector<std::string> traces;
  if (!traceNamesFor(traceFiles, names.size(), traces, error)) return nullptr;
  std::vector<WiredPort> ports;
  std::vector<uint16_t> bases;
  std::vector<std::string> held;
  for (int n = 1; n <= count; ++n) {
    std::string selected;
    if (!vtarget::optionsForPort(options, n, count, selected, error)) return nullptr;
    const std::string& name = names[static_cast<size_t>(n - 1)];
    bool busy = false;
    WiredPort port{kVirtualBases[n - 1], nullptr, vtarget::lockState(name, error, busy), nullptr};
    if (port.lock == nullptr && !busy) return nullptr;
    bases.push_back(port.lock != nullptr ? port.base : 0);
    if (port.lock == nullptr) {
      held.push_back("LPT" + std::to_string(n) + " left out: " + error);
      error.clear();
      continue;
    }
    if (!traces.empty()) {
      port.trace =
          TraceFile::open(traces[static_cast<size_t>(n - 1)], platform::monotonicNs(), error);
      if (port.trace == nullptr) return nullptr;
    }
    port.device = openOne(name, selected, error);
    if (port.device == nullptr) return nullptr;
    port.latency = port.device->accessLatency();
    ports.push_back(std::move(port));
  }
  leftOut.insert(leftOut.end(), held.begin(), held.end());
  if (ports.empty()) return nullptr;
  return std::make_unique<VirtualPort>(std::move(ports), std::move(bases));
}

void installDeviceOpener(DeviceOpener opener) {
  deviceOpener() = std::move(opener);
}

}  // namespace kesto::portkit
