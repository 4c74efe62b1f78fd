// What watching a plug file (plug=PATH, a board that comes and goes) costs the virtual
// device: its model per register access, driven as fast as it goes, without and with a
// plug file; and the whole erase, program and verify at the dialog's 300 kHz both ways.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/full_image.h"
#include "bench/virtual_device.h"
#include "platform/clock.h"
#include "vtarget/options.h"
#include "vtarget/port_device.h"

namespace {

using namespace kesto;
using namespace kesto::bench;

constexpr uint64_t kAccesses = 20'000'000;
constexpr uint64_t kAccessNs = 1'000;  // port time between accesses, as a real port's
constexpr int kTurns = 3;

// Clock bits at the port's pace, with MISO read at each: the model's own cost per access.
double nanosecondsPerAccess(const std::string& folder, const std::string& options) {
  std::string error;
  const std::string state = folder + "/model.state";
  std::filesystem::remove(state);
  const std::unique_ptr<vtarget::PortDevice> device = vtarget::openDevice(state, options, error);
  if (!device) {
    std::fprintf(stderr, "bench-plug: %s\n", error.c_str());
    std::exit(1);
  }
  uint64_t portNs = 1'000'000;
  unsigned seen = 0;
  const uint64_t start = platform::monotonicNs();
  for (uint64_t i = 0; i < kAccesses; i += 3) {
    device->writeData(0x49, portNs += kAccessNs);
    seen += device->readStatus(portNs += kAccessNs);
    device->writeData(0x59, portNs += kAccessNs);
  }
  const double ns = static_cast<double>(platform::monotonicNs() - start);
  if (seen == 0) std::fprintf(stderr, "bench-plug: MISO never read 1\n");
  device->close(error);
  return ns / static_cast<double>(kAccesses);
}

}  // namespace

int main() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/kesto-plug-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string plug = pattern + "/board.plug";
  std::ofstream(plug).flush();
  const std::string watched = std::string(kClockOption) + ",plug=" + plug;

  std::printf("the virtual device's model per register access, one access a us of port time\n");
  std::printf("(the best of %d turns each, taken in turn)\n", kTurns);
  double plain = 1e9;
  double looking = 1e9;
  for (int turn = 0; turn < kTurns; ++turn) {
    plain = std::min(plain, nanosecondsPerAccess(pattern, kClockOption));
    looking = std::min(looking, nanosecondsPerAccess(pattern, watched));
  }
  std::printf("  without a plug file   %.1f ns\n", plain);
  std::printf("  plug file watched     %.1f ns (looked at every %llu ms of port time)\n", looking,
              static_cast<unsigned long long>(vtarget::kPlugLookNs / 1'000'000));

  std::printf("erase, program and verify of 32768 bytes at 14.7456 MHz, 300 kHz bound\n");
  std::printf("                        measured  ratio to the floor  result\n");
  const double floor = protocolFloorSeconds();
  uint32_t worst = KESTO_RESULT_SUCCESS;
  for (const auto& [name, options] : {std::pair{"without a plug file", std::string(kClockOption)},
                                      std::pair{"plug file watched", watched}}) {
    const VirtualDevice device(options);
    const auto [result, seconds] = programRandomImage(device.base());
    std::printf("  %-20s %8.3f s  %18.3f  0x%08X\n", name, seconds, seconds / floor, result);
    if (result != KESTO_RESULT_SUCCESS) worst = result;
  }
  std::filesystem::remove_all(pattern);
  return worst == KESTO_RESULT_SUCCESS ? 0 : 1;
}
