#include "bench/full_image.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/virtual_device.h"
#include "platform/clock.h"

namespace kesto::bench {

void fillRandomImage(Mem8051& image, unsigned seed) {
  std::vector<uint8_t> bytes(32768);
  std::mt19937 random(seed);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  if (Mem8051Init(&image, 7) == nullptr ||
      kestoWriteTo8051Mem(&image, bytes.data(), 0, static_cast<int32_t>(bytes.size())) == nullptr) {
    std::fprintf(stderr, "no memory for the image\n");
    std::exit(1);
  }
}

TimedRun programRandomImage(int portBase) {
  Mem8051 image;
  fillRandomImage(image, 4870);
  const uint64_t start = platform::monotonicNs();
  const uint32_t result =
      kestoQM4870SPItransaction(&image, portBase, kClockHz, kSpiHz, 3, 0, nullptr, nullptr);
  const double seconds = secondsSince(start);
  Mem8051Destroy(&image);
  return {result, seconds};
}

double protocolFloorSeconds(uint32_t spiHz) {
  const double bit = 1.0 / spiHz;
  const double exchange = 32.5 * bit;
  const double programming = 256.0 * 129.0 * exchange;
  const double reading = 32768.0 * (exchange - bit / 2 + 10e-6);
  return programming + reading + protocolWaitSeconds();
}

double protocolWaitSeconds() {
  return 256 * 5500e-6 + 0.5;
}

}  // namespace kesto::bench
