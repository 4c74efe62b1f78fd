#include "portkit/usb_devices.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kesto::portkit {
namespace {

namespace fs = std::filesystem;

std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

int hexNumber(const fs::path& file) {
  const std::string text = firstLine(file);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 16);
  return text.empty() || *end != '\0' ? -1 : static_cast<int>(value);
}

}  // namespace

bool findUsbDevice(const std::string& root, int vendor, int product, const std::string& serial,
                   UsbDeviceFacts& found) {
  const fs::path devices = fs::path(root + "/sys/bus/usb/devices");
  std::error_code error;
  for (const fs::directory_entry& device : fs::directory_iterator(devices, error)) {
    const fs::path at = device.path();
    if (at.filename().string().find(':') != std::string::npos) continue;  // an interface
    if (hexNumber(at / "idVendor") != vendor || hexNumber(at / "idProduct") != product ||
        firstLine(at / "serial") != serial) {
      continue;
    }
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d",
                  std::atoi(firstLine(at / "busnum").c_str()),
                  std::atoi(firstLine(at / "devnum").c_str()));
    found.node = root + node;
    found.access = fileAccess(found.node);
    found.drivers.clear();
    const std::string prefix = at.filename().string() + ":";
    for (const fs::directory_entry& entry : fs::directory_iterator(devices, error)) {
      if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
      std::error_code unbound;
      const fs::path driver = fs::read_symlink(entry.path() / "driver", unbound);
      if (!unbound) found.drivers.push_back(driver.filename().string());
    }
    return true;
  }
  return false;
}

}  // namespace kesto::portkit
