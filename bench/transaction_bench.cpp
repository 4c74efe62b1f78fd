// Erase, program and verify of a whole 32 KiB image on the virtual device at the
// dialog's 300 kHz, against the protocol's own floor at that clock.
#include <cstdio>

#include "bench/full_image.h"
#include "bench/virtual_device.h"
#include "kesto/kesto.h"

int main() {
  using namespace kesto::bench;
  VirtualDevice device(kClockOption);
  const auto [result, seconds] = programRandomImage(device.base());

  const double floor = protocolFloorSeconds();
  std::printf("erase, program and verify of 32768 bytes at 14.7456 MHz, 300 kHz bound\n");
  std::printf("  result               0x%08X\n", result);
  std::printf("  measured             %.3f s\n", seconds);
  std::printf("  protocol floor       %.3f s\n", floor);
  std::printf("  ratio                %.3f\n", seconds / floor);
  std::printf("  fastest SPI clock    %.0f Hz\n", device.fastestSpiHz());
  std::printf("  mean SPI clock       %.0f Hz (inside words, the read-delay bit left out)\n",
              device.meanSpiHz());
  std::printf("  device violations    %s\n", device.violationCounts().c_str());
  return result == KESTO_RESULT_SUCCESS ? 0 : 1;
}
