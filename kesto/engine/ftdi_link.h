// The FTDI cable: an FT232H, FT2232H or FT4232H whose MPSSE engine clocks the words
// itself in SPI mode 0 (out on the falling edge, in on the rising one, most significant
// bit first), reached through libftdi1's calls (portkit/ftdi_calls.h). Words are queued
// and go out together in one USB transfer, their answers read back in one.
//
// Where the cable holds SCK low while the engine lets it go (a pull-down, read when the
// adapter is opened), the adapter keeps the read delay before data bit 24 and each page
// write's wait itself: SCK let go, the engine clocks for the wait's length, so that
// pages and their waits follow one another in one transfer. Otherwise (SCK floats high
// on the adapter's own pull-up) the read delay is a slow clock for bit 24 alone and the
// page waits are kept on the host, as the reset pulse, the erase and the lock bits
// always are, once the adapter has confirmed that the step before each ran.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesto/engine/ftdi_cable.h"
#include "kesto/engine/link.h"
#include "portkit/ftdi_calls.h"

namespace kesto::engine {

// The fastest SPI clock of the MPSSE engine: its 60 MHz clock halved.
constexpr uint32_t kFtdiMaxSpiHz = 30'000'000;

// The adapters of one kind that are there: their serial numbers and descriptions.
struct FtdiAdapter {
  std::string serial;
  std::string description;
};
bool listFtdiAdapters(int vendor, int product, std::vector<FtdiAdapter>& found,
                      std::string& error);

class FtdiLink final : public Link {
 public:
  // The adapter the cable names, opened in MPSSE mode with its lines idle (reset
  // released, SCK and MOSI low); null with the reason in error.
  static std::unique_ptr<FtdiLink> open(const FtdiCable& cable, std::string& error);
  ~FtdiLink() override;
  FtdiLink(const FtdiLink&) = delete;
  FtdiLink& operator=(const FtdiLink&) = delete;

  std::string claimKey() const override { return "ftdi:" + serial_; }
  uint32_t cableMaxSpiHz() const override;
  void calibrate(float clockHz, uint32_t maxSpiHz) override;
  uint32_t effectiveSpiHz() const override { return spiHz_; }
  void hold() override;
  void resetIntoProgramming() override;
  void extraPulse() override;
  uint32_t exchange(uint32_t word, bool carriesData) override;
  bool batches() const override { return true; }
  void queue(uint32_t word, bool carriesData, uint32_t* answer) override;
  uint32_t readsPerFlush() const override;
  void flush() override;
  void waitUs(uint32_t microseconds) override;
  void release() override;

  // Whether page writes' waits are kept in the adapter: SCK read low while let go.
  bool adapterKeepsWaits() const { return adapterWaits_; }

  // Why the adapter stopped answering (unplugged, a USB error); empty while it answers.
  const std::string& failure() const { return failure_; }
  const std::string& serial() const { return serial_; }

 private:
  FtdiLink(const portkit::FtdiCalls& calls, ftdi_context* ftdi, const FtdiCable& cable,
           std::string serial);
  // A word's answer: where it goes, and the bytes it comes in: 4 for the whole word, 2
  // for a data byte in two bit reads (bit 24, then bits 25 to 31), 1 for a data byte.
  struct Pending {
    uint32_t* answer;
    uint8_t bytes;
  };
  void pins(bool reset);
  void divisor(uint16_t value);
  // SCK an input, the other lines as they are driven.
  void letSckGo();
  // The engine's clock for at least ns at divisor d, with nothing shifted.
  void clockFor(uint64_t ns, uint16_t d);
  // Runs what is queued and reads every answer, and a byte that says the adapter got
  // to the end; a failed transfer leaves the answers as an absent device's.
  void run();
  bool send(const std::vector<uint8_t>& bytes);
  bool receive(uint8_t* into, size_t count);
  void failed(const std::string& what);

  const portkit::FtdiCalls& calls_;
  ftdi_context* ftdi_;
  const uint8_t sck_, mosi_, miso_, reset_;
  const std::string serial_;
  uint16_t divisor_ = 0;
  uint16_t readDivisor_ = 0;
  uint32_t spiHz_ = 0;
  std::vector<uint8_t> commands_;
  std::vector<Pending> pending_;
  size_t answerBytes_ = 0;
  uint64_t queuedNs_ = 0;  // the engine's time for what is queued
  uint8_t lastPins_ = 0;   // the pins as the last flush ended
  bool adapterWaits_ = false;
  std::string failure_;
};

}  // namespace kesto::engine
