// The dialog's flash test, 16 random passes at 300 kHz, on the virtual device.
#include <cstdio>

#include "bench/full_image.h"
#include "bench/virtual_device.h"
#include "kesto/kesto.h"
#include "platform/clock.h"

namespace {

int lastPercent = -1;

int progress(const char*, int percent) {
  if (percent / 10 != lastPercent / 10) {
    std::fprintf(stderr, "  %d%%\n", percent);
    lastPercent = percent;
  }
  return 1;
}

}  // namespace

int main() {
  kesto::bench::VirtualDevice device(kesto::bench::kClockOption);
  const uint64_t start = kesto::platform::monotonicNs();
  const uint32_t result = kestoQM4870PerformFlashTest(16, device.base(), kesto::bench::kClockHz,
                                                      kesto::bench::kSpiHz, progress, nullptr);
  const double seconds = kesto::bench::secondsSince(start);
  std::printf("flash test, 16 random passes (20 in all) at 14.7456 MHz, 300 kHz bound\n");
  std::printf("  result               0x%08X\n", result);
  std::printf("  measured             %.1f s (%.2f s a pass)\n", seconds, seconds / 20);
  std::printf("  fastest SPI clock    %.0f Hz\n", device.fastestSpiHz());
  std::printf("  device violations    %llu\n",
              static_cast<unsigned long long>(device.violations()));
  return result == KESTO_RESULT_SUCCESS ? 0 : 1;
}
