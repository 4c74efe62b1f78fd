// An FTDI chip's MPSSE engine in front of the virtual device, as a USB programming
// adapter would be wired to the board: it runs the command stream the host writes,
// drives the device's reset, SCK and MOSI lines on its own clock, samples MISO on the
// edges the commands name, and queues the bytes the host reads back. Times are the
// engine's own: a transfer starts when it arrives, or when the engine has finished the
// one before, and each command lasts as long as the engine would take for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "vtarget/port_device.h"

namespace kesto::vtarget {

// The ADBUS bits (the low byte of pins) the board's lines hang on, and what holds a pin
// the engine does not drive: the board's pull-up on reset, the cable's pull-downs on SCK
// and MOSI (without them, the chip's own pull-ups, as on every other pin).
struct MpsseWiring {
  uint8_t sck = 0x01;    // ADBUS0
  uint8_t mosi = 0x02;   // ADBUS1
  uint8_t miso = 0x04;   // ADBUS2
  uint8_t reset = 0x10;  // ADBUS4
  bool pullDowns = true;
};

// What the engine saw, for tests and the benchmark.
struct MpsseFigures {
  uint64_t writes = 0;       // blocks of commands handed to the engine
  uint64_t bytesWritten = 0;
  uint64_t bytesProduced = 0;  // answers queued for the host
  uint64_t syncProbes = 0;   // 0xAA and 0xAB, sent to be echoed as bad commands
  uint64_t clockedBits = 0;  // SCK pulses the engine made
  uint64_t fastestHalfPeriodPs = UINT64_MAX;
};

class MpsseAdapter {
 public:
  explicit MpsseAdapter(PortDevice& device, MpsseWiring wiring = {});

  // The adapter's mode: MPSSE with the given pins as outputs, or reset (every pin an
  // input, the engine idle and its queues emptied).
  void enterMpsse(uint8_t outputs, uint64_t timeNs);
  void resetMode(uint64_t timeNs);

  // Runs bytes written at timeNs. A command may continue in the next block. False, with
  // the reason, for a command the engine does not know (it is still answered with
  // 0xFA and the command, as the chip does), one the model does not take, or bytes
  // written while the engine is not in MPSSE mode.
  bool write(const uint8_t* bytes, size_t size, uint64_t timeNs, std::string& error);

  // Bytes the engine has produced and the host has not read.
  size_t available() const { return out_.size(); }
  // Moves up to size of them into into; the engine's time when the last one moved was
  // produced.
  size_t read(uint8_t* into, size_t size, uint64_t& producedNs);
  // When the engine has run everything written so far.
  uint64_t idleAtNs() const { return cursorPs_ / 1000; }
  // A command started but not yet complete.
  bool partialCommand() const { return !pending_.empty(); }

  const MpsseFigures& figures() const { return figures_; }

 private:
  struct Produced {
    uint8_t byte;
    uint64_t timeNs;
  };

  // The length of the command at the front of pending_, 0 while incomplete; false
  // with the reason for an unknown command.
  size_t commandLength(std::string& error) const;
  bool run(const uint8_t* command, std::string& error);
  bool shift(uint8_t opcode, const uint8_t* command, std::string& error);
  // One SCK pulse with the given MOSI level; when it reads, the MISO level sampled on
  // the edge asked.
  bool pulse(bool mosi, bool writeOnFalling, bool readOnFalling, bool reads);
  void drive();
  // The level of a pin the engine does not drive.
  bool floatingLevel(uint8_t pin) const;
  bool misoLevel();
  uint64_t halfPeriodPs() const;
  void produce(uint8_t byte);
  void advance(uint64_t ps) { cursorPs_ += ps; }

  PortDevice& device_;
  const MpsseWiring wiring_;
  bool mpsse_ = false;
  uint8_t value_ = 0;      // low byte latch
  uint8_t direction_ = 0;  // 1: output
  uint8_t highValue_ = 0;
  uint8_t highDirection_ = 0;
  bool divideBy5_ = true;  // as after power-up
  uint16_t divisor_ = 0;
  bool loopback_ = false;
  uint8_t lastDriven_ = 0xFF;  // the device's lines as last written to it
  uint64_t cursorPs_ = 0;
  std::deque<uint8_t> pending_;
  std::deque<Produced> out_;
  MpsseFigures figures_;
};

}  // namespace kesto::vtarget
