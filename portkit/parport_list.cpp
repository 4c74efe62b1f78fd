#include "portkit/parport_list.h"

#include <algorithm>
#include <cctype>

#include "portkit/driver.h"
#include "portkit/system_calls.h"

namespace kesto::portkit {
namespace {

const char kParportFolder[] = "/proc/sys/dev/parport";
const char kPrefix[] = "parport";

// N of a "parportN" entry; -1 for the other entries (such as "default").
int portNumber(const std::string& name) {
  const std::string prefix = kPrefix;
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string digits = name.substr(prefix.size());
  if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return -1;
  }
  return std::stoi(digits);
}

std::string entryPath(int number, const char* entry) {
  return std::string(kParportFolder) + "/" + kPrefix + std::to_string(number) + "/" + entry;
}

}  // namespace

std::string activeDevice(int number) {
  std::string content;
  if (!systemCalls().readFile(entryPath(number, "devices/active").c_str(), content)) return {};
  const size_t end = content.find_first_of(" \t\n");
  const std::string name = content.substr(0, end);
  return name == "none" ? std::string() : name;
}

std::vector<std::string> registeredDevices(int number) {
  std::vector<std::string> names;
  if (!systemCalls().listFolder(entryPath(number, "devices").c_str(), names)) return {};
  std::erase(names, "active");
  std::sort(names.begin(), names.end());
  return names;
}

uint16_t parseBaseAddress(const std::string& content) {
  size_t at = 0;
  while (at < content.size() && (content[at] == ' ' || content[at] == '\t')) ++at;
  unsigned long value = 0;
  size_t digits = 0;
  for (; at < content.size() && std::isdigit(static_cast<unsigned char>(content[at])); ++at) {
    value = value * 10 + static_cast<unsigned long>(content[at] - '0');
    if (++digits > 5) return 0;
  }
  if (digits == 0 ||
      (at < content.size() && !std::isspace(static_cast<unsigned char>(content[at])))) {
    return 0;
  }
  return value + kRegistersPerPort - 1 <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
}

std::vector<ListedPort> listParports() {
  const SystemCalls& calls = systemCalls();
  std::vector<std::string> names;
  std::vector<ListedPort> ports;
  if (!calls.listFolder(kParportFolder, names)) return ports;
  for (const std::string& name : names) {
    const int number = portNumber(name);
    if (number < 0) continue;
    std::string content;
    const std::string path = entryPath(number, "base-addr");
    const uint16_t base = calls.readFile(path.c_str(), content) ? parseBaseAddress(content) : 0;
    ports.push_back({number, base});
  }
  std::sort(ports.begin(), ports.end(),
            [](const ListedPort& a, const ListedPort& b) { return a.number < b.number; });
  return ports;
}

}  // namespace kesto::portkit
