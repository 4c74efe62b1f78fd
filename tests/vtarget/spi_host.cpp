#include "tests/vtarget/spi_host.h"

namespace kesto::vtarget::test {

uint32_t loadPageByteWord(unsigned offset, uint8_t data) {
  return ((offset & 1) != 0 ? 0x48000000u : 0x40000000u) | (((offset >> 1) & 0x3F) << 10) | data;
}
uint32_t writePageWord(unsigned page) {
  return 0x4C000000u | ((page & 0xFF) << 16);
}
uint32_t readByteWord(unsigned address) {
  return ((address & 1) != 0 ? 0x28000000u : 0x20000000u) | (((address >> 7) & 0xFF) << 16) |
         (((address >> 1) & 0x3F) << 10);
}
uint32_t setWriteCycleWord(uint8_t value) {
  return 0xAC5D0000u | (value & 0x3F);
}
uint32_t writeLockBitsWord(uint8_t lockFlags) {
  return 0xACE00000u | (~lockFlags & 0x1F);
}

void SpiHost::write(uint8_t value) {
  device_.writeData(value, now_);
  now_ += timing_.accessNs;
}

uint8_t SpiHost::readStatus() {
  const uint8_t value = device_.readStatus(now_);
  now_ += timing_.accessNs;
  return value;
}

void SpiHost::writeControl(uint8_t value) {
  device_.writeControl(value, now_);
  now_ += timing_.accessNs;
}

uint32_t SpiHost::exchange(uint32_t word, bool readDelay) {
  uint32_t received = 0;
  for (int i = 0; i < 32; ++i) {
    const uint8_t mosi = ((word >> (31 - i)) & 1) != 0 ? 0x20 : 0x00;
    write(0x49 | mosi);
    wait(i == 24 && readDelay ? timing_.readDelayNs : timing_.halfBitNs);
    received = (received << 1) | ((readStatus() & 0x20) != 0 ? 1u : 0u);
    write(0x59 | mosi);
    wait(timing_.halfBitNs);
  }
  wait(timing_.halfBitNs);
  write(0x49 | ((word & 1) != 0 ? 0x20 : 0x00));
  return received;
}

int SpiHost::enterProgramming(int maxAttempts, uint64_t lowNs) {
  write(0xC9);
  wait(20'000);
  write(0x89);
  wait(lowNs);
  write(0xC9);
  write(0x49);
  wait(1'000);
  for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
    if (((exchange(kEnableWord) >> 8) & 0xFF) == 0x53) return attempt;
    wait(timing_.halfBitNs);
    write(0x49);
    wait(timing_.halfBitNs);
    write(0x59);
  }
  return 0;
}

void SpiHost::release() {
  write(0xC9);
  wait(20'000);
  write(0x89);
  wait(200'000);
  write(0xC8);
  writeControl(0x00);
}

void SpiHost::programPage(unsigned page, const std::vector<uint8_t>& bytes) {
  for (unsigned offset = 0; offset < 128; ++offset) {
    exchange(loadPageByteWord(offset, bytes[offset]));
  }
  exchange(writePageWord(page));
  wait(5'500'000);
}

void SpiHost::chipErase() {
  exchange(kChipEraseWord);
  wait(500'000'000);
}

}  // namespace kesto::vtarget::test
