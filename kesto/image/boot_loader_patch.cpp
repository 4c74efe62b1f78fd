#include "kesto/image/boot_loader_patch.h"

#include <cmath>

namespace kesto::image {
namespace {

constexpr char kBootLoaderId[] = "QM4870_BOOT 1.0";
constexpr uint16_t kIdAddress = 107;
constexpr uint16_t kReloadAddress = 57;
constexpr uint16_t kClockAddress = 58;
// Written over the id's start; the zero byte ends the id.
constexpr uint8_t kIdOverwrite[] = {0x00, 0x78, 0x46, 0x46};

constexpr double kMaxRateError = 0.04;

// The rate the search starts above: that of the first clock the device reaches, else
// the slowest.
struct StartingRate {
  float clockMHz;
  int32_t rate;
};
constexpr StartingRate kStartingRates[] = {
    {11.0592f, 115200},
    {7.3728f, 76800},
    {3.6864f, 38400},
};
constexpr int32_t kSlowestStartingRate = 19200;

int asciiLower(int c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool carriesBootLoader(Mem8051* mem) {
  uint8_t text[sizeof kBootLoaderId];  // the id and the zero byte after it
  kestoReadFrom8051Mem(mem, text, kIdAddress, sizeof text);
  for (size_t i = 0; i < sizeof text; ++i) {
    if (asciiLower(text[i]) != asciiLower(static_cast<unsigned char>(kBootLoaderId[i]))) {
      return false;
    }
  }
  return true;
}

int32_t startingRate(float clockMHz) {
  for (const StartingRate& start : kStartingRates) {
    if (clockMHz >= start.clockMHz) return start.rate;
  }
  return kSlowestStartingRate;
}

int32_t nextLowerRate(int32_t rate) {
  return rate == 57600 ? 38400 : rate / 2;
}

}  // namespace

std::optional<BootLoaderTiming> bootLoaderTiming(float clockMHz) {
  if (!(clockMHz >= KESTO_MIN_CLOCK_MHZ && clockMHz <= KESTO_MAX_CLOCK_MHZ)) return std::nullopt;
  const double clock = clockMHz;
  const auto clockByte = static_cast<uint8_t>(static_cast<int32_t>(clock / 0.8 + 1) & 0xFF);
  // The timer runs at the clock divided by 64; a reload byte r gives k / (256 - r) baud.
  const double k = clock * 1000000 * 0.015625;
  // Within 3 ... 24 MHz this ends after at most four rates, at 2400 baud or more.
  for (int32_t rate = startingRate(clockMHz);;) {
    rate = nextLowerRate(rate);
    const int32_t reload = static_cast<int32_t>(256.5 - k / rate) & 0xFF;
    const float achieved = static_cast<float>(k / (256 - reload));
    const float wanted = static_cast<float>(rate);
    const float error = std::fabs(wanted - achieved) / wanted;
    if (error <= kMaxRateError) {
      return BootLoaderTiming{rate, static_cast<uint8_t>(reload), clockByte};
    }
  }
}

bool PatchBootLoaderClock(Mem8051* mem, float clockMHz) {
  if (!carriesBootLoader(mem)) return true;
  const std::optional<BootLoaderTiming> timing = bootLoaderTiming(clockMHz);
  if (!timing) return true;
  return kestoWriteTo8051Mem(mem, &timing->reloadByte, kReloadAddress, 1) != nullptr &&
         kestoWriteTo8051Mem(mem, &timing->clockByte, kClockAddress, 1) != nullptr &&
         kestoWriteTo8051Mem(mem, kIdOverwrite, kIdAddress, sizeof kIdOverwrite) != nullptr;
}

}  // namespace kesto::image
