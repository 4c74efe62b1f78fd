#include "standins/windows_version.h"

#include <atomic>

namespace kesto::standins {
namespace {
std::atomic<WindowsFamily> family{WindowsFamily::kNt};
// Version 5.1 in the low word, as the NT family reports it.
constexpr uint32_t kNtVersion = 0x0A280105u;
constexpr uint32_t kWin95Flag = 0x80000000u;
}  // namespace

uint32_t getVersion() {
  return family.load() == WindowsFamily::kNt ? kNtVersion : (kNtVersion | kWin95Flag);
}

void setWindowsFamily(WindowsFamily f) {
  family.store(f);
}

std::string systemDirectory(const platform::PlaceCheck& keep,
                            std::vector<platform::PlacePassed>& passed) {
  return platform::keepStore(platform::Store::kSystem, keep, passed);
}

}  // namespace kesto::standins
