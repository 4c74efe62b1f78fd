#include "portkit/machine_checks.h"

#include <linux/capability.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <vector>

#include "portkit/parport_list.h"
#include "portkit/port_kit.h"
#include "portkit/ppdev_port.h"
#include "portkit/process_identity.h"
#include "portkit/system_calls.h"

namespace kesto::portkit {
namespace {

const char kPrinterDriver[] = "lp";

// What the checks share: the kernel's modules, its ports, who this process is.
struct Machine {
  std::set<std::string> modules;
  bool modulesKnown = false;
  std::vector<ListedPort> ports;
  bool parportFolder = false;
  ProcessIdentity id;

  bool loaded(const std::string& module) const { return modules.count(module) != 0; }
};

Machine lookAtMachine() {
  Machine m;
  const SystemCalls& calls = systemCalls();
  std::string content;
  if (calls.readFile("/proc/modules", content)) {
    m.modulesKnown = true;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
      m.modules.insert(line.substr(0, line.find(' ')));
    }
  }
  // Modules built into the kernel show only here.
  std::vector<std::string> names;
  if (calls.listFolder("/sys/module", names)) {
    m.modulesKnown = true;
    m.modules.insert(names.begin(), names.end());
  }
  m.parportFolder = calls.listFolder("/proc/sys/dev/parport", names);
  if (m.parportFolder) m.modules.insert("parport");
  m.ports = listParports();
  m.id = processIdentity();
  return m;
}

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string portName(const ListedPort& port) {
  return "parport" + std::to_string(port.number) +
         (port.base != 0 ? " (base " + hex(port.base) + ")" : "");
}

void checkModules(const Machine& m, const FindingSink& found) {
  auto say = [&](Severity severity, const std::string& text, const std::string& fix = {}) {
    found({Check::modules, severity, text, fix});
  };
  if (!m.modulesKnown) {
    say(Severity::note, "cannot tell which kernel modules are loaded: neither /proc/modules nor "
                        "/sys/module can be read");
    return;
  }
  if (m.loaded("parport")) {
    say(Severity::ok, "kernel module parport is loaded");
  } else {
    say(Severity::problem, "kernel module parport is not loaded: the kernel knows no parallel port",
        "sudo modprobe parport_pc");
  }
  if (m.loaded("parport_pc")) {
    say(Severity::ok, "kernel module parport_pc is loaded (ports on the main board and on PCI "
                      "or PCIe cards)");
  } else {
    say(m.ports.empty() ? Severity::problem : Severity::note,
        "kernel module parport_pc is not loaded: ports on the main board and on PCI or PCIe "
        "cards are not listed",
        "sudo modprobe parport_pc");
  }
  if (m.loaded("ppdev")) {
    say(Severity::ok, "kernel module ppdev is loaded (the /dev/parport* device files)");
  } else {
    say(Severity::problem,
        "kernel module ppdev is not loaded: there are no /dev/parport* device files, and "
        "only direct port I/O (root or CAP_SYS_RAWIO) is left",
        "sudo modprobe ppdev && echo ppdev | sudo tee /etc/modules-load.d/ppdev.conf");
  }
  if (m.loaded(kPrinterDriver)) {
    say(Severity::note,
        "the printer driver lp is loaded: it takes parallel ports for printing, and kesto "
        "cannot claim a port it holds",
        "sudo modprobe -r lp");
  }
}

void checkPorts(const Machine& m, const FindingSink& found) {
  if (m.ports.empty()) {
    found({Check::ports, Severity::problem,
           m.loaded("parport_pc")
               ? "the kernel lists no parallel port: the machine has none, or its firmware "
                 "set-up turned it off (a USB printer cable is no such port)"
               : "the kernel lists no parallel port (/proc/sys/dev/parport)",
           m.loaded("parport_pc") ? "" : "sudo modprobe parport_pc"});
    return;
  }
  for (const ListedPort& port : m.ports) {
    if (port.base == 0) {
      found({Check::ports, Severity::problem,
             portName(port) + " has no usable base address: kesto cannot drive it", ""});
      continue;
    }
    std::string modes;
    const std::string path =
        "/proc/sys/dev/parport/parport" + std::to_string(port.number) + "/modes";
    if (!systemCalls().readFile(path.c_str(), modes)) {
      found({Check::ports, Severity::note, portName(port) + ": its modes cannot be read", ""});
      continue;
    }
    modes.erase(std::remove(modes.begin(), modes.end(), '\n'), modes.end());
    // The link sets single lines of the data register and reads the status register:
    // a port needs the PC-style registers (SPP, PS/2) for that.
    if (modes.find("PCSPP") == std::string::npos) {
      found({Check::ports, Severity::problem,
             portName(port) + ": its modes (" + modes +
                 ") lack PCSPP: its lines cannot be set one by one, as on a USB printer "
                 "adapter; use a port on the main board or a PCI or PCIe card",
             ""});
    } else {
      found({Check::ports, Severity::ok, portName(port) + ": modes " + modes, ""});
    }
  }
}

// "crw-rw---- root:lp", as ls shows a device file.
std::string modeText(const struct stat& st, const std::string& group) {
  std::string text = S_ISCHR(st.st_mode) ? "c" : "-";
  const char letters[] = "rwx";
  for (int bit = 8; bit >= 0; --bit) {
    text += (st.st_mode >> bit & 1) != 0 ? letters[(8 - bit) % 3] : '-';
  }
  return text + " " + (st.st_uid == 0 ? "root" : std::to_string(st.st_uid)) + ":" + group;
}

void checkDeviceFile(const Machine& m, const ListedPort& port, const FindingSink& found) {
  const std::string path = ppdevPath(port.number);
  struct stat st {};
  if (systemCalls().stat(path.c_str(), &st) != 0) {
    if (m.loaded("ppdev")) {
      found({Check::deviceFiles, Severity::problem,
             path + " is missing, although ppdev is loaded (" + std::strerror(errno) + ")",
             "sudo udevadm trigger --subsystem-match=ppdev"});
    }
    return;
  }
  const std::optional<GroupEntry> group = groupById(st.st_gid);
  const std::string groupName = group ? group->name : std::to_string(st.st_gid);
  const std::string file = path + " (" + modeText(st, groupName) + ")";
  const ProcessIdentity& id = m.id;
  const bool owner = id.uid == st.st_uid && (st.st_mode & 0600) == 0600;
  const bool member = id.inGroup(st.st_gid) && (st.st_mode & 0060) == 0060;
  const bool others = (st.st_mode & 0006) == 0006;
  if (!id.known || id.uid == 0 || id.has(CAP_DAC_OVERRIDE) || owner || member || others) {
    const std::string why = !id.known          ? "this process's rights are not known"
                            : id.uid == 0      ? "as root"
                            : member           ? "through group " + groupName
                            : owner            ? "as its owner"
                            : others           ? "as anyone may"
                                               : "with CAP_DAC_OVERRIDE";
    found({Check::deviceFiles, id.known ? Severity::ok : Severity::note,
           file + ": this user may open it, " + why, ""});
    return;
  }
  const std::string user = id.userName.empty() ? "$USER" : id.userName;
  if (st.st_gid == 0 || (st.st_mode & 0060) != 0060) {
    found({Check::deviceFiles, Severity::problem,
           file + ": no group may open it; the udev rule 60-kesto-parport.rules gives the "
                  "device files to group lp with mode 0660 (is it installed?)",
           "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=ppdev"});
    return;
  }
  const bool listed = group && std::find(group->members.begin(), group->members.end(), user) !=
                                   group->members.end();
  if (listed) {
    found({Check::deviceFiles, Severity::problem,
           file + ": " + user + " is in group " + groupName +
               ", but this login is not yet: log out and in again",
           "newgrp " + groupName});
  } else {
    found({Check::deviceFiles, Severity::problem,
           file + ": this user is not in group " + groupName +
               " (add yourself to " + groupName + ", then log in again)",
           "sudo adduser " + user + " " + groupName});
  }
}

// The parport numbers this process holds through the kit, with their ppdev devices.
std::set<int> portsHeldHere() {
  std::set<int> held;
  PortInfo info;
  for (int n = 1; portInfo(n, info); ++n) {
    if (info.lpt != 0 && info.parport >= 0) held.insert(info.parport);
  }
  return held;
}

void checkHolders(const Machine& m, const FindingSink& found) {
  const std::set<int> here = portsHeldHere();
  for (const ListedPort& port : m.ports) {
    std::vector<std::string> others = registeredDevices(port.number);
    // This process's own ppdev registration on a port it holds.
    if (here.count(port.number) != 0) {
      std::erase(others, "ppdev" + std::to_string(port.number));
    }
    const std::string name = portName(port);
    if (std::find(others.begin(), others.end(), kPrinterDriver) != others.end()) {
      found({Check::holders, Severity::problem,
             name + " is taken by the printer driver lp", "sudo modprobe -r lp"});
      continue;
    }
    if (!others.empty()) {
      const std::string& holder = others.front();
      const bool program = holder.compare(0, 5, "ppdev") == 0;
      found({Check::holders, Severity::problem,
             name + " is in use by " +
                 (program ? "another program, through " + ppdevPath(port.number) + " (" + holder +
                                ")"
                          : "the kernel driver " + holder),
             program ? "fuser -v " + ppdevPath(port.number) : "sudo modprobe -r " + holder});
      continue;
    }
    found({Check::holders, Severity::ok,
           name + (here.count(port.number) != 0 ? " is held by this process" : " is free"), ""});
  }
}

void checkDirectIo(const Machine& m, const FindingSink& found) {
  if (!m.modulesKnown || m.loaded("ppdev") || m.ports.empty()) return;
#if defined(__x86_64__) || defined(__i386__)
  if (m.id.known && (m.id.uid == 0 || m.id.has(CAP_SYS_RAWIO))) {
    found({Check::directIo, Severity::ok,
           "without ppdev, this process may drive the ports directly (CAP_SYS_RAWIO)", ""});
  } else {
    found({Check::directIo, Severity::problem,
           "without ppdev, kesto drives ports directly, which needs root or CAP_SYS_RAWIO; "
           "ppdev is the better way",
           "sudo modprobe ppdev"});
  }
#else
  found({Check::directIo, Severity::problem,
         "without ppdev there is no way to the ports: direct port I/O exists only on x86",
         "sudo modprobe ppdev"});
#endif
}

void checkPriority(const Machine& m, const FindingSink& found) {
  if (!m.id.known) return;
  if (m.id.uid == 0 || m.id.has(CAP_SYS_NICE) || m.id.realtimeLimit > 0) {
    found({Check::priority, Severity::ok,
           "a run may take real-time priority and lock its memory, so that a loaded machine "
           "stretches no SPI bit",
           ""});
  } else {
    found({Check::priority, Severity::note,
           "a run takes the normal priority (no CAP_SYS_NICE, real-time limit 0): on a loaded "
           "machine its bits may stretch; never wrong, only slower",
           ""});
  }
}

void checkVirtualTarget(const FindingSink& found) {
  const struct {
    const char* variable;
    const char* meaning;
  } variables[] = {
      {"KESTO_VIRTUAL_TARGET", "every program on this library talks to the virtual target, "
                               "never to a real port"},
      {"KESTO_VIRTUAL_OPTIONS", "the virtual devices' settings and faults"},
      {"KESTO_VIRTUAL_TRACE", "the virtual port's trace file"},
  };
  for (const auto& v : variables) {
    const char* value = std::getenv(v.variable);
    if (value == nullptr || *value == '\0') continue;
    found({Check::virtualTarget, Severity::note,
           std::string(v.variable) + " is set (" + value + "): " + v.meaning,
           std::string("unset ") + v.variable});
  }
}

}  // namespace

void checkMachine(const FindingSink& found) {
  const Machine m = lookAtMachine();
  checkModules(m, found);
  checkPorts(m, found);
  for (const ListedPort& port : m.ports) checkDeviceFile(m, port, found);
  checkHolders(m, found);
  checkDirectIo(m, found);
  checkPriority(m, found);
  checkVirtualTarget(found);
}

}  // namespace kesto::portkit
