// A link over lines the host sets and samples one at a time (BitBangPins): SPI mode 0
// paced on the performance counter by the calibrated waits of spi_link.h. Every rising
// edge of SCK also waits for the bound's period since the one before, measured on the
// counter, so that no period is short whatever the lines' accesses cost after
// calibration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kesto/engine/bit_bang_pins.h"
#include "kesto/engine/link.h"
#include "kesto/engine/spi_link.h"

namespace kesto::engine {

class BitBangLink final : public Link {
 public:
  explicit BitBangLink(BitBangPins& pins) : pins_(pins) {}
  // Owning its lines.
  explicit BitBangLink(std::unique_ptr<BitBangPins> pins) : owned_(std::move(pins)), pins_(*owned_) {}
  // With timing already measured: calibrate() is then not called.
  BitBangLink(BitBangPins& pins, const SpiDelays& delays);

  std::string claimKey() const override { return pins_.claimKey(); }
  uint32_t cableMaxSpiHz() const override { return pins_.maxSpiHz(); }
  void calibrate(float clockHz, uint32_t maxSpiHz) override;
  uint32_t effectiveSpiHz() const override;
  void hold() override { pins_.hold(true); }
  void resetIntoProgramming() override;
  void extraPulse() override;
  uint32_t exchange(uint32_t word, bool carriesData) override;
  void release() override;

 private:
  // Raises SCK no sooner than a period after the last rise, and learns the write's cost.
  void rise(SpiPacer& pacer, bool mosi);
  void resetPulse();

  std::unique_ptr<BitBangPins> owned_;
  BitBangPins& pins_;
  SpiDelays delays_;
  uint32_t spiHz_ = 0;
  bool risen_ = false;        // a rising edge since the last reset
  uint64_t lastRise_ = 0;     // the counter's reading right after it
  uint64_t fastestWrite_ = 0;  // the least ticks a write of the lines took
  // The rising-to-rising SCK periods the words since calibration took, on the counter:
  // what the pacing actually gave, read delays left out.
  uint64_t frequency_ = 0;
  uint64_t clockedTicks_ = 0;
  uint64_t clockedPeriods_ = 0;
};

}  // namespace kesto::engine
