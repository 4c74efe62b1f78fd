// A USB device as the kernel shows it in sysfs: its device file, who may open it and
// which drivers hold its interfaces. root is "" for this machine, or a folder laid out as
// one (sys/bus/usb/devices, dev/bus/usb) for tests.
#pragma once

#include <string>
#include <vector>

#include "portkit/file_access.h"

namespace kesto::portkit {

struct UsbDeviceFacts {
  std::string node;                  // dev/bus/usb/BBB/DDD under root
  FileAccess access;                 // this user's right to open node
  std::vector<std::string> drivers;  // the drivers bound to its interfaces
};

// The device of that vendor, product and serial number; false when sysfs has none.
bool findUsbDevice(const std::string& root, int vendor, int product, const std::string& serial,
                   UsbDeviceFacts& found);

}  // namespace kesto::portkit
