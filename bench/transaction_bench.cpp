// Erase, program and verify of a whole 32 KiB image on the virtual device at the
// dialog's 300 kHz, against the protocol's own floor at that clock.
#include <cstdio>
#include <random>
#include <vector>

#include "bench/virtual_device.h"
#include "kesto/kesto.h"
#include "platform/clock.h"

namespace {

constexpr float kClockHz = 14745600.0f;
constexpr uint32_t kSpiHz = 300000;

// What the protocol itself takes: every exchange's 32 bits and closing half bit, the
// 10 us read delay in place of a half bit for each read, the page waits and the erase.
double floorSeconds() {
  const double bit = 1.0 / kSpiHz;
  const double exchange = 32.5 * bit;
  const double programming = 256.0 * 129.0 * exchange;
  const double reading = 32768.0 * (exchange - bit / 2 + 10e-6);
  return programming + reading + 256 * 5500e-6 + 0.5;
}

}  // namespace

int main() {
  kesto::bench::VirtualDevice device("clock=14.7456");
  std::vector<uint8_t> bytes(32768);
  std::mt19937 random(4870);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  Mem8051 image;
  Mem8051Init(&image, 7);
  kestoWriteTo8051Mem(&image, bytes.data(), 0, static_cast<int32_t>(bytes.size()));

  const uint64_t start = kesto::platform::monotonicNs();
  const uint32_t result =
      kestoQM4870SPItransaction(&image, device.base(), kClockHz, kSpiHz, 3, 0, nullptr, nullptr);
  const double seconds = kesto::bench::secondsSince(start);
  Mem8051Destroy(&image);

  const double floor = floorSeconds();
  std::printf("erase, program and verify of 32768 bytes at 14.7456 MHz, 300 kHz bound\n");
  std::printf("  result               0x%08X\n", result);
  std::printf("  measured             %.3f s\n", seconds);
  std::printf("  protocol floor       %.3f s\n", floor);
  std::printf("  ratio                %.3f\n", seconds / floor);
  std::printf("  fastest SPI clock    %.0f Hz\n", device.fastestSpiHz());
  std::printf("  device violations    %llu\n",
              static_cast<unsigned long long>(device.violations()));
  return result == KESTO_RESULT_SUCCESS ? 0 : 1;
}
