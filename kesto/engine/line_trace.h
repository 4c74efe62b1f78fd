// A trace of a board's lines in the virtual port's trace format (portkit/trace_file.h),
// so that a run on a real cable can be read, and replayed against the virtual target,
// as a run on the virtual port is. Each is a decorator: an untraced run has none.
//
// - TracedPins, under a bit-bang link: every access of the lines as it happens. On the
//   parallel port these are its register accesses themselves; on other lines the
//   values the parallel port would have taken for the same steps (data, control, and
//   the status register with MISO at its bit).
// - TracedWordLink, over a cable that clocks words itself: each word, reset and pulse
//   as the parallel port's lines would carry it, timed as the cable clocks it at its
//   SPI clock from when the host handed it over. Status reads stand only for the bits
//   the cable read: a data word's last eight, or none for a word sent unread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kesto/engine/bit_bang_pins.h"
#include "kesto/engine/link.h"
#include "portkit/trace_file.h"

namespace kesto::engine {

class TracedPins final : public BitBangPins {
 public:
  TracedPins(std::unique_ptr<BitBangPins> pins, std::unique_ptr<portkit::TraceFile> trace)
      : pins_(std::move(pins)), trace_(std::move(trace)) {}

  std::string claimKey() const override { return pins_->claimKey(); }
  uint32_t maxSpiHz() const override { return pins_->maxSpiHz(); }
  void drive(LineStep step, bool mosi) override;
  bool miso() override { return (status() & kMiso) != 0; }
  uint8_t status() override;
  void hold(bool held) override;

 private:
  std::unique_ptr<BitBangPins> pins_;
  std::unique_ptr<portkit::TraceFile> trace_;
};

class TracedWordLink final : public Link {
 public:
  TracedWordLink(std::unique_ptr<Link> link, std::unique_ptr<portkit::TraceFile> trace)
      : link_(std::move(link)), trace_(std::move(trace)) {}

  std::string claimKey() const override { return link_->claimKey(); }
  uint32_t cableMaxSpiHz() const override { return link_->cableMaxSpiHz(); }
  void calibrate(float clockHz, uint32_t maxSpiHz) override;
  uint32_t effectiveSpiHz() const override { return link_->effectiveSpiHz(); }
  void hold() override;
  void resetIntoProgramming() override;
  void extraPulse() override;
  uint32_t exchange(uint32_t word, bool carriesData) override;
  bool batches() const override { return link_->batches(); }
  uint32_t readsPerFlush() const override { return link_->readsPerFlush(); }
  void queue(uint32_t word, bool carriesData, uint32_t* answer) override;
  void flush() override;
  void waitUs(uint32_t microseconds) override;
  void sleepMs(uint32_t milliseconds) override;
  void release() override;

 private:
  // A word or pulse handed to the cable whose lines are written once its answer is in.
  struct Pending {
    uint64_t startNs;
    uint32_t word;
    bool carriesData;
    const uint32_t* answer;  // null: sent unread, or a pulse
    bool pulse;
  };
  // Where the cable's next bit may start: after the last one, and not before now.
  uint64_t start();
  // The lines of what was handed over, now that the cable has run it.
  void written();
  void word(const Pending& p);
  void data(LineStep step, bool mosi, uint64_t timeNs);

  std::unique_ptr<Link> link_;
  std::unique_ptr<portkit::TraceFile> trace_;
  uint64_t halfNs_ = 0;  // half a bit at the cable's clock
  uint64_t cursorNs_ = 0;
  std::vector<Pending> pending_;
};

}  // namespace kesto::engine
