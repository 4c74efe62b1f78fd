// Erase, program and verify of a whole 32 KiB image on virtual ports whose every
// register access takes as long as a real port's (a ppdev request or a bus cycle takes
// about 0.5 to 2 us), against the floor for that latency: the page waits and the erase,
// and the longer of the protocol's bits and the accesses the run made at that latency.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/full_image.h"
#include "bench/virtual_device.h"
#include "kesto/kesto.h"

namespace {

using namespace kesto::bench;

constexpr uint64_t kLatenciesNs[] = {0, 500, 1000, 2000};

struct Figures {
  uint32_t result;
  double seconds;
  uint64_t accesses;
  double fastestSpiHz;
  uint64_t violations;
  std::string violationCounts;
};

Figures runAt(uint64_t latencyNs) {
  VirtualDevice device(std::string(kClockOption) + ",latency=" + std::to_string(latencyNs));
  const auto [result, seconds] = programRandomImage(device.base());
  return {result,
          seconds,
          device.target().portAccesses(),
          device.fastestSpiHz(),
          device.violations(),
          device.violationCounts()};
}

}  // namespace

int main() {
  std::printf(
      "erase, program and verify of 32768 bytes at 14.7456 MHz, 300 kHz bound, on a port\n"
      "whose every register access takes the latency\n");
  std::printf("  latency  measured     floor  ratio   accesses  fastest SPI clock  violations\n");
  const double waits = protocolWaitSeconds();
  const double bits = protocolFloorSeconds() - waits;
  int failed = 0;
  for (const uint64_t latencyNs : kLatenciesNs) {
    const Figures f = runAt(latencyNs);
    const double floor = waits + std::max(bits, static_cast<double>(f.accesses) *
                                                    static_cast<double>(latencyNs) / 1e9);
    std::printf("  %4llu ns  %7.3f s %7.3f s  %5.3f  %9llu  %12.0f Hz  %llu\n",
                static_cast<unsigned long long>(latencyNs), f.seconds, floor, f.seconds / floor,
                static_cast<unsigned long long>(f.accesses), f.fastestSpiHz,
                static_cast<unsigned long long>(f.violations));
    if (f.violations != 0) std::printf("           %s\n", f.violationCounts.c_str());
    if (f.result != KESTO_RESULT_SUCCESS) {
      std::printf("           result 0x%08X\n", f.result);
      failed = 1;
    }
  }
  return failed;
}
