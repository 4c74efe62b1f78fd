#include "vtarget/mpsse_adapter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "vtarget/port_lines.h"

namespace kesto::vtarget {
namespace {

// Opcodes of the engine's set-up commands.
constexpr uint8_t kSetLow = 0x80;
constexpr uint8_t kGetLow = 0x81;
constexpr uint8_t kSetHigh = 0x82;
constexpr uint8_t kGetHigh = 0x83;
constexpr uint8_t kLoopbackOn = 0x84;
constexpr uint8_t kLoopbackOff = 0x85;
constexpr uint8_t kDivisor = 0x86;
constexpr uint8_t kSendImmediate = 0x87;
constexpr uint8_t kDivideBy5Off = 0x8A;
constexpr uint8_t kDivideBy5On = 0x8B;
constexpr uint8_t kThreePhaseOff = 0x8D;
constexpr uint8_t kClockBits = 0x8E;
constexpr uint8_t kClockBytes = 0x8F;
constexpr uint8_t kAdaptiveOff = 0x97;
// Bad commands that hosts send on purpose, to find the echo in the answers.
constexpr uint8_t kSyncProbeA = 0xAA;
constexpr uint8_t kSyncProbeB = 0xAB;
constexpr uint8_t kBadCommand = 0xFA;

// Bits of a data-shifting opcode.
constexpr uint8_t kWriteFalling = 0x01;
constexpr uint8_t kBitMode = 0x02;
constexpr uint8_t kReadFalling = 0x04;
constexpr uint8_t kLsbFirst = 0x08;
constexpr uint8_t kWriteTdi = 0x10;
constexpr uint8_t kReadTdo = 0x20;
constexpr uint8_t kWriteTms = 0x40;

constexpr uint64_t kBaseHz = 60'000'000;
constexpr uint64_t kDividedBaseHz = 12'000'000;
// What a command other than a data shift takes the engine, as the chip's cycles do.
constexpr uint64_t kCommandPs = 100'000;

bool isShift(uint8_t opcode) {
  return (opcode & 0x80) == 0 && (opcode & (kWriteTdi | kReadTdo | kWriteTms)) != 0;
}

std::string hexByte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

MpsseAdapter::MpsseAdapter(PortDevice& device, MpsseWiring wiring)
    : device_(device), wiring_(wiring) {}

void MpsseAdapter::enterMpsse(uint8_t outputs, uint64_t timeNs) {
  cursorPs_ = std::max(cursorPs_, timeNs * 1000);
  mpsse_ = true;
  direction_ = outputs;
  drive();
}

void MpsseAdapter::resetMode(uint64_t timeNs) {
  cursorPs_ = std::max(cursorPs_, timeNs * 1000);
  mpsse_ = false;
  direction_ = 0;
  highDirection_ = 0;
  loopback_ = false;
  divideBy5_ = true;
  pending_.clear();
  out_.clear();
  drive();
}

// In whole nanoseconds, rounded up, as the device sees times: no half period the device
// measures is shorter than the engine's.
uint64_t MpsseAdapter::halfPeriodPs() const {
  const uint64_t base = divideBy5_ ? kDividedBaseHz : kBaseHz;
  const uint64_t ns = ((uint64_t{divisor_} + 1) * 1'000'000'000 + base - 1) / base;
  return ns * 1000;
}

void MpsseAdapter::produce(uint8_t byte) {
  out_.push_back({byte, cursorPs_ / 1000});
  ++figures_.bytesProduced;
}

bool MpsseAdapter::floatingLevel(uint8_t pin) const {
  return !(wiring_.pullDowns && (pin == wiring_.sck || pin == wiring_.mosi));
}

// The device's lines from the pins: an output carries its latch, an input floats.
void MpsseAdapter::drive() {
  const auto level = [&](uint8_t pin) {
    return (direction_ & pin) != 0 ? (value_ & pin) != 0 : floatingLevel(pin);
  };
  const bool reset = level(wiring_.reset);
  const bool sck = level(wiring_.sck);
  const bool mosi = level(wiring_.mosi);
  const uint8_t port = static_cast<uint8_t>((reset ? 0x49 : 0x89) | (sck ? kSckLine : 0) |
                                            (mosi ? kMosiLine : 0));
  if (port == lastDriven_) return;
  lastDriven_ = port;
  device_.writeData(port, cursorPs_ / 1000);
}

bool MpsseAdapter::misoLevel() {
  if (loopback_) return (value_ & wiring_.mosi) != 0;
  return (device_.readStatus(cursorPs_ / 1000) & kMisoLine) != 0;
}

bool MpsseAdapter::pulse(bool mosi, bool writeOnFalling, bool readOnFalling, bool reads) {
  const uint64_t half = halfPeriodPs();
  figures_.fastestHalfPeriodPs = std::min(figures_.fastestHalfPeriodPs, half);
  ++figures_.clockedBits;
  const auto setMosi = [&] {
    value_ = static_cast<uint8_t>(mosi ? value_ | wiring_.mosi : value_ & ~wiring_.mosi);
    drive();
  };
  if (writeOnFalling) setMosi();  // the level is out for the whole low half
  advance(half);
  bool sampled = false;
  if (reads && !readOnFalling) sampled = misoLevel();
  value_ |= wiring_.sck;
  drive();
  if (!writeOnFalling) setMosi();  // changes just after the device took the old one
  advance(half);
  if (reads && readOnFalling) sampled = misoLevel();
  value_ = static_cast<uint8_t>(value_ & ~wiring_.sck);
  drive();
  return sampled;
}

size_t MpsseAdapter::commandLength(std::string& error) const {
  const uint8_t opcode = pending_.front();
  const size_t have = pending_.size();
  if (isShift(opcode)) {
    const bool bits = (opcode & kBitMode) != 0;
    const size_t header = bits ? 2 : 3;
    if (have < header) return 0;
    size_t data = 0;
    if ((opcode & (kWriteTdi | kWriteTms)) != 0) {
      data = bits ? 1 : (size_t{pending_[1]} | size_t{pending_[2]} << 8) + 1;
    }
    return have >= header + data ? header + data : 0;
  }
  switch (opcode) {
    case kSetLow:
    case kSetHigh:
    case kDivisor:
    case kClockBytes:
      return have >= 3 ? 3 : 0;
    case kClockBits:
      return have >= 2 ? 2 : 0;
    case kGetLow:
    case kGetHigh:
    case kLoopbackOn:
    case kLoopbackOff:
    case kSendImmediate:
    case kDivideBy5Off:
    case kDivideBy5On:
    case kThreePhaseOff:
    case kAdaptiveOff:
    case kSyncProbeA:
    case kSyncProbeB:
      return 1;
    default:
      error = "unknown MPSSE command " + hexByte(opcode);
      return 1;
  }
}

bool MpsseAdapter::write(const uint8_t* bytes, size_t size, uint64_t timeNs,
                         std::string& error) {
  ++figures_.writes;
  figures_.bytesWritten += size;
  if (!mpsse_) {
    error = "bytes written while the adapter is not in MPSSE mode";
    return false;
  }
  cursorPs_ = std::max(cursorPs_, timeNs * 1000);
  pending_.insert(pending_.end(), bytes, bytes + size);
  std::vector<uint8_t> command;
  while (!pending_.empty()) {
    const size_t length = commandLength(error);
    if (!error.empty()) {
      // The chip answers what it does not know with 0xFA and the opcode.
      produce(kBadCommand);
      produce(pending_.front());
      pending_.pop_front();
      return false;
    }
    if (length == 0) return true;  // the rest comes with the next block
    const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(length);
    command.assign(pending_.begin(), end);
    pending_.erase(pending_.begin(), end);
    if (!run(command.data(), error)) return false;
  }
  return true;
}

bool MpsseAdapter::run(const uint8_t* command, std::string& error) {
  const uint8_t opcode = command[0];
  if (isShift(opcode)) return shift(opcode, command, error);
  advance(kCommandPs);
  switch (opcode) {
    case kSetLow:
      value_ = command[1];
      direction_ = command[2];
      drive();
      break;
    case kSetHigh:
      highValue_ = command[1];
      highDirection_ = command[2];
      break;
    case kGetLow: {
      uint8_t pins = static_cast<uint8_t>(value_ & direction_);
      for (unsigned bit = 0; bit < 8; ++bit) {
        const auto pin = static_cast<uint8_t>(1u << bit);
        if ((direction_ & pin) == 0 && pin != wiring_.miso && floatingLevel(pin)) pins |= pin;
      }
      if ((direction_ & wiring_.miso) == 0 && misoLevel()) pins |= wiring_.miso;
      produce(pins);
      break;
    }
    case kGetHigh:
      produce(static_cast<uint8_t>((highValue_ & highDirection_) | ~highDirection_));
      break;
    case kLoopbackOn:
      loopback_ = true;
      break;
    case kLoopbackOff:
      loopback_ = false;
      break;
    case kDivisor:
      divisor_ = static_cast<uint16_t>(command[1] | command[2] << 8);
      break;
    case kDivideBy5Off:
      divideBy5_ = false;
      break;
    case kDivideBy5On:
      divideBy5_ = true;
      break;
    case kClockBits:
    case kClockBytes: {
      const size_t pulses =
          opcode == kClockBits ? size_t{command[1]} + 1
                               : ((size_t{command[1]} | size_t{command[2]} << 8) + 1) * 8;
      // Nothing is read. With SCK an input the pulses stay inside the engine: time
      // passes and the device sees no edge.
      if ((direction_ & wiring_.sck) == 0) {
        figures_.clockedBits += pulses;
        advance(pulses * 2 * halfPeriodPs());
        break;
      }
      const bool mosi = (value_ & wiring_.mosi) != 0;
      for (size_t i = 0; i < pulses; ++i) pulse(mosi, true, false, false);
      break;
    }
    case kSyncProbeA:
    case kSyncProbeB:
      ++figures_.syncProbes;
      produce(kBadCommand);
      produce(opcode);
      break;
    default:  // send immediate, and the modes the engine is in anyway
      break;
  }
  return true;
}

bool MpsseAdapter::shift(uint8_t opcode, const uint8_t* command, std::string& error) {
  if ((opcode & kWriteTms) != 0) {
    error = "MPSSE command " + hexByte(opcode) + " clocks TMS, which no SPI cable wires";
    return false;
  }
  if ((direction_ & wiring_.sck) == 0) {
    error = "MPSSE command " + hexByte(opcode) + " clocks while SCK is an input";
    return false;
  }
  const bool bits = (opcode & kBitMode) != 0;
  const bool lsbFirst = (opcode & kLsbFirst) != 0;
  const bool writes = (opcode & kWriteTdi) != 0;
  const bool reads = (opcode & kReadTdo) != 0;
  const bool writeOnFalling = (opcode & kWriteFalling) != 0;
  const bool readOnFalling = (opcode & kReadFalling) != 0;
  const size_t count = bits ? size_t{command[1]} + 1
                            : (size_t{command[1]} | size_t{command[2]} << 8) + 1;
  const uint8_t* data = command + (bits ? 2 : 3);
  const size_t bytes = bits ? 1 : count;
  const size_t bitsPerByte = bits ? count : 8;
  for (size_t b = 0; b < bytes; ++b) {
    const uint8_t outByte = writes ? data[b] : 0;
    uint8_t inByte = 0;
    for (size_t i = 0; i < bitsPerByte; ++i) {
      const bool mosi =
          writes ? ((lsbFirst ? outByte >> i : outByte >> (7 - i)) & 1) != 0
                 : (value_ & wiring_.mosi) != 0;
      const bool miso = pulse(mosi, writeOnFalling, readOnFalling, reads);
      inByte = lsbFirst ? static_cast<uint8_t>(inByte >> 1 | (miso ? 0x80 : 0))
                        : static_cast<uint8_t>(inByte << 1 | (miso ? 1 : 0));
    }
    if (reads) produce(inByte);
  }
  return true;
}

size_t MpsseAdapter::read(uint8_t* into, size_t size, uint64_t& producedNs) {
  const size_t n = std::min(size, out_.size());
  for (size_t i = 0; i < n; ++i) {
    into[i] = out_.front().byte;
    producedNs = out_.front().timeNs;
    out_.pop_front();
  }
  return n;
}

}  // namespace kesto::vtarget
