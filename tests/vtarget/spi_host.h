// A host for the model's tests: it drives the port registers as the SPI link does
// (exchange, enable with retries, release), at synthetic times, so that every phase
// the device sees is exact and the tests run at no real speed.
#pragma once

#include <cstdint>
#include <vector>

#include "vtarget/port_device.h"

namespace kesto::vtarget::test {

struct HostTiming {
  uint64_t halfBitNs = 1'700;     // a little under 300 kHz
  uint64_t readDelayNs = 10'000;  // the clock-low half of bit 24 for data instructions
  uint64_t accessNs = 500;        // what one port access takes
};

// Instruction words as the host builds them.
uint32_t loadPageByteWord(unsigned offset, uint8_t data);
uint32_t writePageWord(unsigned page);
uint32_t readByteWord(unsigned address);
uint32_t setWriteCycleWord(uint8_t value);
uint32_t writeLockBitsWord(uint8_t lockFlags);
constexpr uint32_t kEnableWord = 0xAC530000;
constexpr uint32_t kReadSignatureWord = 0x30000500;
constexpr uint32_t kChipEraseWord = 0xAC800000;
constexpr uint32_t kReadLockBitsWord = 0x58000000;

class SpiHost {
 public:
  explicit SpiHost(PortDevice& device, HostTiming timing = {}) : device_(device), timing_(timing) {}

  uint64_t now() const { return now_; }
  void wait(uint64_t ns) { now_ += ns; }
  HostTiming& timing() { return timing_; }

  void write(uint8_t value);
  uint8_t readStatus();
  void writeControl(uint8_t value);

  // One 32-bit exchange; readDelay stretches the clock-low half of bit 24.
  uint32_t exchange(uint32_t word, bool readDelay = false);
  // Reset pulse of lowNs, then up to maxAttempts enables, each failure followed by one
  // extra clock pulse. The number of the attempt that saw the 0x53 echo, or 0.
  int enterProgramming(int maxAttempts = 64, uint64_t lowNs = 200'000);
  void release();

  // The transaction's steps: 128 loads, write page, the page wait.
  void programPage(unsigned page, const std::vector<uint8_t>& bytes);
  uint8_t readByte(unsigned address) { return exchange(readByteWord(address), true) & 0xFF; }
  void chipErase();

 private:
  PortDevice& device_;
  HostTiming timing_;
  uint64_t now_ = 1'000'000;
};

}  // namespace kesto::vtarget::test
