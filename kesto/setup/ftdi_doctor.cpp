// The doctor's look at an FTDI cable: libftdi1, the adapters there, this user's right to
// open each and whether the kernel's ftdi_sio driver holds it, then the line check
// through the cable's adapter.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kesto/engine/ftdi_link.h"
#include "kesto/engine/port_hold.h"
#include "kesto/setup/doctor_findings.h"
#include "portkit/ftdi_calls.h"
#include "portkit/usb_devices.h"

namespace kesto::setup {
namespace {

using portkit::Check;
using portkit::Severity;

bool virtualAdapters() {
  return std::getenv("KESTO_VIRTUAL_TARGET") != nullptr;
}

std::string kindOf(int vendor, int product) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", vendor, product);
  return text;
}

bool checkLibrary(const Reporter& report) {
  std::string failure;
  if (portkit::ftdiCalls(failure) == nullptr) {
    report({Check::ftdiLibrary, Severity::problem, "libftdi1 cannot be loaded: " + failure,
            std::string("sudo apt-get install ") + portkit::kFtdiPackage});
    return false;
  }
  report({Check::ftdiLibrary, virtualAdapters() ? Severity::note : Severity::ok,
          virtualAdapters() ? "KESTO_VIRTUAL_TARGET is set: the virtual adapters answer, no "
                              "real adapter is touched"
                            : std::string(portkit::kFtdiLibrary) + " is loaded",
          ""});
  return true;
}

// Who may open the adapter's USB device, and whether ftdi_sio holds it.
void checkDevice(const std::string& root, int vendor, int product, const std::string& serial,
                 const Reporter& report) {
  const std::string name = kindOf(vendor, product) + " " + serial;
  portkit::UsbDeviceFacts usb;
  if (!portkit::findUsbDevice(root, vendor, product, serial, usb)) return;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", usb.access.mode);
  const std::string file = usb.node + " (group " + usb.access.group + ", mode " + mode + ")";
  if (!usb.access.exists) {
    report({Check::ftdiAccess, Severity::problem,
            name + ": its device file " + usb.node + " is not there; plug the adapter in again",
            ""});
  } else if (usb.access.mayOpen) {
    report({Check::ftdiAccess, Severity::ok, name + ": this user may open " + file, ""});
  } else if (usb.access.group == "plugdev" && !usb.access.inGroup) {
    report({Check::ftdiAccess, Severity::problem,
            name + ": this user may not open " + file +
                ": not in the group plugdev, or not logged in again since",
            "sudo usermod -aG plugdev $USER"});
  } else {
    report({Check::ftdiAccess, Severity::problem,
            name + ": this user may not open " + file +
                ": the udev rule 60-kesto-ftdi.rules that gives FTDI adapters to the group "
                "plugdev is not in force; install the package, then plug the adapter in again",
            "sudo udevadm control --reload-rules && sudo udevadm trigger"});
  }
  for (const std::string& driver : usb.drivers) {
    if (driver != "ftdi_sio") continue;
    report({Check::ftdiDriver, Severity::note,
            name + ": the kernel's ftdi_sio driver holds it as a serial port; a run lets it go "
                   "for its time, and whatever uses that serial port loses it",
            ""});
    return;
  }
  report({Check::ftdiDriver, Severity::ok, name + ": no kernel driver holds it", ""});
}

// Every adapter the cable knows, and the cable's own kind; false when there is none of
// the cable's.
bool checkAdapters(const engine::FtdiCable& cable, const std::string& root,
                   const Reporter& report) {
  std::vector<int> products(std::begin(engine::kFtdiProducts), std::end(engine::kFtdiProducts));
  if (cable.vendor != engine::kFtdiVendor ||
      std::find(products.begin(), products.end(), cable.product) == products.end()) {
    products.insert(products.begin(), cable.product);
  }
  bool any = false;
  for (const int product : products) {
    const int vendor = product == cable.product ? cable.vendor : engine::kFtdiVendor;
    std::vector<engine::FtdiAdapter> found;
    std::string error;
    if (!engine::listFtdiAdapters(vendor, product, found, error)) {
      report({Check::ftdiAdapters, Severity::problem, error, ""});
      continue;
    }
    for (const engine::FtdiAdapter& adapter : found) {
      any = any || (vendor == cable.vendor && product == cable.product);
      report({Check::ftdiAdapters, Severity::ok,
              kindOf(vendor, product) + " serial " +
                  (adapter.serial.empty() ? "(none)" : adapter.serial) + ": \"" +
                  adapter.description + "\"",
              ""});
      checkDevice(root, vendor, product, adapter.serial, report);
    }
  }
  if (!any) {
    report({Check::ftdiAdapters, Severity::problem,
            "no FTDI adapter " + kindOf(cable.vendor, cable.product) +
                " found: check that it is plugged in and that lsusb lists it; another kind "
                "is named as --cable ftdi:VID:PID",
            "lsusb -d " + kindOf(cable.vendor, cable.product)});
  }
  return any;
}

}  // namespace

int checkFtdiCable(const engine::FtdiCable& cable, const std::string& root,
                   const Reporter& report) {
  const auto stop = [&](const std::string& why) {
    report({Check::lines, Severity::problem, why + ": no line check", ""});
    return KESTO_LINE_NOT_CHECKED;
  };
  if (!checkLibrary(report)) return stop("no libftdi1");
  if (!checkAdapters(cable, root, report)) return stop("no FTDI adapter");
  std::string error;
  const std::unique_ptr<engine::FtdiLink> link = engine::FtdiLink::open(cable, error);
  if (!link) return stop(error);
  const std::string where =
      "ftdi " + kindOf(cable.vendor, cable.product) + " " + link->serial() + " (SCK AD" +
      std::to_string(cable.sckPin) + ", MOSI AD" + std::to_string(cable.mosiPin) + ", MISO AD" +
      std::to_string(cable.misoPin) + ", RESET AD" + std::to_string(cable.resetPin) + ")";
  const engine::PortHold hold(link->claimKey());
  if (!hold.taken()) return stop("the adapter is in use by another call of this process");
  if (link->adapterKeepsWaits()) {
    report({Check::lines, Severity::ok,
            where + ": SCK stays low when let go: the adapter keeps each page write's wait", ""});
  } else {
    report({Check::lines, Severity::note,
            where + ": SCK rises when let go: each page write's wait is kept by this machine, a "
                    "USB round trip a page; a 10 kOhm resistor from SCK to ground lets the "
                    "adapter keep it",
            ""});
  }
  return tellPicture(engine::checkLines(*link), where, report);
}

}  // namespace kesto::setup
