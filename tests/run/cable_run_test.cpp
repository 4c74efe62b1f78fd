// The run on the gpio cable through the C interface, on the virtual gpiochip: the same
// device contents and outcomes as on the parallel port, the SPI bound and the wire's
// rules kept (the fixture checks them on every port at the end), and a board on each of
// two line sets of one chip.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "kesto/kesto.h"
#include "portkit/gpio_calls.h"
#include "tests/engine/device_fixture.h"
#include "tests/run/run_request.h"

namespace kesto::test {
namespace {

constexpr uint32_t kBoundHz = 100000;

class CableRun : public DeviceTest {
 protected:
  int runOn(const char* cable, int action, const std::string& hexFile, uint32_t spiHz,
            std::string* told = nullptr) {
    KestoRunRequest request = runRequest(action, hexFile);
    request.flashTestPasses = 0;  // the pattern passes only
    request.maxSpiHz = spiHz;
    request.cable = cable;
    KestoRunSink sink{};
    sink.size = sizeof sink;
    sink.context = told;
    sink.problem = [](void* context, int, const char* caption, const char* text) {
      if (context != nullptr) *static_cast<std::string*>(context) += std::string(caption) + ": " + text + "\n";
    };
    sink.finished = [](void* context, int, uint32_t, const char* message) {
      if (context != nullptr) *static_cast<std::string*>(context) += std::string(message) + "\n";
    };
    return kestoRun(&request, &sink);
  }
  std::string contents(const std::string& path) const {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(CableRun, AReadGivesWhatTheParallelPortGives) {
  open(kFastClockOption, 2);
  const std::string hex = root.file("image.hex");
  std::ofstream(hex) << ":030000000200807B\n:0300800080FE22DD\n:00000001FF\n";
  ASSERT_EQ(runOn("lpt:1", KESTO_ACTION_PROGRAM, hex, kFastSpiHz), KESTO_RUN_SUCCEEDED);
  ASSERT_EQ(runOn("gpio:SCK=21,MOSI=20,MISO=19,RESET=16", KESTO_ACTION_PROGRAM, hex, kFastSpiHz),
            KESTO_RUN_SUCCEEDED);
  const std::string overLpt = root.file("lpt.hex");
  const std::string overGpio = root.file("gpio.hex");
  EXPECT_EQ(runOn(nullptr, KESTO_ACTION_READ, overLpt, kFastSpiHz), KESTO_RUN_SUCCEEDED);
  EXPECT_EQ(runOn("gpio:SCK=21,MOSI=20,MISO=19,RESET=16", KESTO_ACTION_READ, overGpio, kFastSpiHz),
            KESTO_RUN_SUCCEEDED);
  EXPECT_EQ(contents(overGpio), contents(overLpt));
  EXPECT_NE(contents(overGpio).find("80FE22"), std::string::npos);
}

TEST_F(CableRun, TheFlashTestRunsOverGpio) {
  open();
  EXPECT_EQ(runOn("gpio", KESTO_ACTION_FLASH_TEST, "", kFastSpiHz), KESTO_RUN_SUCCEEDED);
  EXPECT_GT(target->statistics().count(vtarget::InstructionKind::chipErase), 1u);
}

TEST_F(CableRun, ASlowExpanderNeverExceedsTheBound) {
  open("clock=24,gpio-latency=10000");
  const std::string hex = root.file("image.hex");
  std::ofstream(hex) << ":030000000200807B\n:00000001FF\n";
  ASSERT_EQ(runOn("gpio", KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, hex, kBoundHz),
            KESTO_RUN_SUCCEEDED);
  EXPECT_GE(target->statistics().shortestPeriodNs, 1000000000u / kBoundHz);
}

TEST_F(CableRun, TheRequestsCableIsRefusedBeforeAnything) {
  open();
  EXPECT_EQ(runOn("gpio:CLK=1", KESTO_ACTION_DEVICE_INFO, "", kFastSpiHz), KESTO_RUN_REFUSED);
  EXPECT_EQ(runOn("gpio:gpiochip9", KESTO_ACTION_DEVICE_INFO, "", kFastSpiHz), KESTO_RUN_FAILED);
  EXPECT_EQ(target->statistics().count(vtarget::InstructionKind::programmingEnable), 0u);
}

// Without libgpiod a run on the gpio cable fails with what to install, and the board is
// not touched.
TEST_F(CableRun, WithoutLibgpiodTheRunSaysWhatToInstall) {
  open();
  unsetenv("KESTO_VIRTUAL_TARGET");  // libgpiod's own table, not the virtual chip's
  portkit::installGpiodLibrary("libgpiod-not-installed.so.2");
  std::string told;
  EXPECT_EQ(runOn("gpio", KESTO_ACTION_DEVICE_INFO, "", kFastSpiHz, &told), KESTO_RUN_FAILED);
  portkit::installGpiodLibrary(nullptr);
  EXPECT_NE(told.find("the gpio cable needs libgpiod: install libgpiod2 (libgpiod-not-installed.so.2"),
            std::string::npos)
      << told;
  EXPECT_EQ(target->statistics().count(vtarget::InstructionKind::programmingEnable), 0u);
}

}  // namespace
}  // namespace kesto::test
