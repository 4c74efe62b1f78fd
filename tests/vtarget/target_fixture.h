// A model behind a fresh state file, opened as the port kit opens it, with a test host.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/temp_root.h"
#include "tests/vtarget/spi_host.h"
#include "vtarget/target.h"

namespace kesto::vtarget::test {

class TargetTest : public ::testing::Test {
 protected:
  // Opens the device with options; the host gets the given timing.
  void open(const std::string& options = "", HostTiming timing = {}) {
    std::string error;
    device_ = openDevice(statePath(), options, error);
    ASSERT_NE(device_, nullptr) << error;
    target_ = activeTarget();
    ASSERT_NE(target_, nullptr);
    host_ = std::make_unique<SpiHost>(*device_, timing);
  }
  // Opens, resets and enables; fails the test when the device does not answer.
  void openEnabled(const std::string& options = "", HostTiming timing = {}) {
    open(options, timing);
    ASSERT_EQ(host().enterProgramming(), 1);
  }
  std::string statePath() const { return root_.file("target.state"); }
  SpiHost& host() { return *host_; }
  Target& target() { return *target_; }
  const Statistics& stats() { return target_->statistics(); }
  uint32_t exchange(uint32_t word, bool readDelay = false) {
    return host().exchange(word, readDelay);
  }

  kesto::test::TempRoot root_;
  std::unique_ptr<PortDevice> device_;
  Target* target_ = nullptr;
  std::unique_ptr<SpiHost> host_;
};

inline std::vector<uint8_t> pagePattern(uint8_t seed) {
  std::vector<uint8_t> bytes(128);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i);
  return bytes;
}

}  // namespace kesto::vtarget::test
