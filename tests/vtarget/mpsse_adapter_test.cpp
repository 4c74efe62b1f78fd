// The MPSSE engine in front of the device: SPI mode 0 on the right edges, the clock
// divisor, the read wait, the pins, and loud failure on what the engine does not take.
#include "vtarget/mpsse_adapter.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/vtarget/target_fixture.h"

namespace kesto::vtarget::test {
namespace {

constexpr uint8_t kOutputs = 0x13;  // SCK, MOSI, RESET; MISO an input
constexpr uint8_t kResetHigh = 0x10;
constexpr uint8_t kResetLow = 0x00;

using Bytes = std::vector<uint8_t>;

Bytes pins(uint8_t value) {
  return {0x80, value, kOutputs};
}

// The clock from the 60 MHz base: divisor d gives 60 MHz / (2 (d + 1)).
Bytes clock(uint16_t divisor) {
  return {0x8A, 0x97, 0x8D, 0x86, static_cast<uint8_t>(divisor), static_cast<uint8_t>(divisor >> 8)};
}

// One word as bytes clocked out and in with the given opcode.
Bytes word(uint8_t opcode, uint32_t w) {
  return {opcode, 3, 0, static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16),
          static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
}

uint32_t answerOf(const Bytes& in) {
  return uint32_t{in[0]} << 24 | uint32_t{in[1]} << 16 | uint32_t{in[2]} << 8 | in[3];
}

class MpsseAdapterTest : public TargetTest {
 protected:
  void start(const std::string& options = "") {
    open(options);
    adapter_ = std::make_unique<MpsseAdapter>(*device_);
    adapter_->enterMpsse(kOutputs, now_);
  }
  bool send(const Bytes& bytes) {
    error_.clear();
    const bool ok = adapter_->write(bytes.data(), bytes.size(), now_, error_);
    now_ = std::max(now_, adapter_->idleAtNs());
    return ok;
  }
  Bytes take() {
    Bytes in(adapter_->available());
    uint64_t produced = 0;
    adapter_->read(in.data(), in.size(), produced);
    return in;
  }
  // A reset pulse of 250 us, then reset high again.
  void resetPulse() {
    ASSERT_TRUE(send(pins(kResetLow))) << error_;
    now_ += 250'000;
    ASSERT_TRUE(send(pins(kResetHigh))) << error_;
  }
  uint32_t exchange(uint8_t opcode, uint32_t w) {
    EXPECT_TRUE(send(word(opcode, w))) << error_;
    return answerOf(take());
  }

  std::unique_ptr<MpsseAdapter> adapter_;
  std::string error_;
  uint64_t now_ = 1'000'000;
};

// Out on the falling edge and in on the rising one is SPI mode 0; the other edges leave
// the device a bit out of step and give no echo.
struct EdgeCase {
  const char* name;
  uint8_t opcode;
  bool echoes;
};

TEST_F(MpsseAdapterTest, TheEnableEchoesOnlyOnModeZeroEdges) {
  const EdgeCase cases[] = {
      {"out falling, in rising, MSB first", 0x31, true},
      {"out rising, in rising", 0x30, false},
      {"out falling, in falling", 0x35, false},
      {"LSB first", 0x39, false},
  };
  for (const EdgeCase& c : cases) {
    start();
    ASSERT_TRUE(send(clock(99)));
    resetPulse();
    const uint32_t answer = exchange(c.opcode, 0xAC530000);
    EXPECT_EQ(((answer >> 8) & 0xFF) == 0x53, c.echoes) << c.name << ": " << std::hex << answer;
    EXPECT_EQ(stats().count(ViolationKind::timing), 0u) << c.name;
    EXPECT_EQ(stats().valuesOutsideTable, 0u) << c.name;
    device_.reset();
  }
}

TEST_F(MpsseAdapterTest, TheDivisorSetsTheClockTheDeviceSees) {
  struct ClockCase {
    Bytes setup;
    uint64_t halfPeriodNs;  // rounded up
  };
  const ClockCase cases[] = {
      {clock(99), 1667},                  // 300 kHz from 60 MHz
      {clock(9), 167},                    // 3 MHz
      {{0x8B, 0x86, 5, 0}, 500},          // 12 MHz base: 1 MHz
  };
  for (const ClockCase& c : cases) {
    start("clock=24");
    ASSERT_TRUE(send(c.setup));
    resetPulse();
    exchange(0x31, 0xAC530000);
    EXPECT_EQ(stats().shortestHalfPeriodNs, c.halfPeriodNs);
    EXPECT_EQ(stats().count(ViolationKind::timing), 0u);
    device_.reset();
  }
}

TEST_F(MpsseAdapterTest, AClockTooFastForTheDeviceIsAViolation) {
  start("clock=3");
  ASSERT_TRUE(send(clock(0)));  // 30 MHz
  resetPulse();
  exchange(0x31, 0xAC530000);
  EXPECT_GT(stats().count(ViolationKind::timing), 0u);
}

// Read data is ready a while after bit 23: a slow clock for bit 24 alone waits for it.
TEST_F(MpsseAdapterTest, ASlowBitBeforeTheDataByteWaitsForReadData) {
  start("signature=0x06");
  ASSERT_TRUE(send(clock(99)));
  resetPulse();
  ASSERT_EQ((exchange(0x31, 0xAC530000) >> 8) & 0xFF, 0x53u);

  EXPECT_EQ(exchange(0x31, 0x30000500) & 0xFF, 0x06u);
  EXPECT_EQ(stats().count(ViolationKind::readAccess), 1u) << "bit 24 at full speed reads early";

  Bytes split = {0x31, 2, 0, 0x30, 0x00, 0x05};
  const Bytes slow = clock(599);  // 50 kHz: 10 us low half
  split.insert(split.end(), slow.begin(), slow.end());
  split.insert(split.end(), {0x33, 0, 0x00});
  const Bytes fast = clock(99);
  split.insert(split.end(), fast.begin(), fast.end());
  split.insert(split.end(), {0x33, 6, 0x00});
  ASSERT_TRUE(send(split)) << error_;
  const Bytes in = take();
  ASSERT_EQ(in.size(), 5u);
  EXPECT_EQ(static_cast<uint8_t>(in[3] << 7 | in[4]), 0x06);
  EXPECT_EQ(stats().count(ViolationKind::readAccess), 1u);
}

TEST_F(MpsseAdapterTest, ACommandSplitOverTwoWritesRunsWhenComplete) {
  start();
  ASSERT_TRUE(send(clock(99)));
  resetPulse();
  const Bytes w = word(0x31, 0xAC530000);
  ASSERT_TRUE(send(Bytes(w.begin(), w.begin() + 4)));
  EXPECT_TRUE(adapter_->partialCommand());
  EXPECT_EQ(adapter_->available(), 0u);
  ASSERT_TRUE(send(Bytes(w.begin() + 4, w.end())));
  EXPECT_FALSE(adapter_->partialCommand());
  EXPECT_EQ((answerOf(take()) >> 8) & 0xFF, 0x53u);
}

TEST_F(MpsseAdapterTest, PinsReadBackWithMisoFromTheDevice) {
  start("miso=0");
  ASSERT_TRUE(send(pins(kResetHigh)));
  ASSERT_TRUE(send({0x81}));
  EXPECT_EQ(take(), Bytes{0xF8}) << "outputs as set, inputs high but for MISO";
}

// With SCK an input the engine's clock stays inside it: its time passes and the device
// sees no edge but what the let-go line does itself. The cable's pull-downs hold it low;
// on the chip's own pull-ups alone it rises, and the device takes a bit.
TEST_F(MpsseAdapterTest, ClocksWithSckLetGoTakeTheirTimeWithoutEdges) {
  for (const bool pullDowns : {true, false}) {
    open();
    MpsseWiring wiring;
    wiring.pullDowns = pullDowns;
    adapter_ = std::make_unique<MpsseAdapter>(*device_, wiring);
    adapter_->enterMpsse(kOutputs, now_);
    ASSERT_TRUE(send(clock(99)));
    resetPulse();
    ASSERT_EQ((exchange(0x31, 0xAC530000) >> 8) & 0xFF, 0x53u) << pullDowns;
    const uint64_t before = adapter_->idleAtNs();
    // 207 bytes of clocks and 5 bits at 300 kHz: 1661 periods of 3333.3 ns.
    ASSERT_TRUE(send({0x80, kResetHigh, 0x12, 0x8F, 206, 0, 0x8E, 4, 0x81})) << error_;
    const Bytes in = take();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ((in[0] & 0x01) != 0, !pullDowns) << "SCK let go reads as what holds it";
    EXPECT_GE(adapter_->idleAtNs() - before, 1661u * 3333u) << pullDowns;
    ASSERT_TRUE(send(pins(kResetHigh)));
    EXPECT_EQ(((exchange(0x31, 0xAC530000) >> 8) & 0xFF) == 0x53, pullDowns)
        << "a rise on the let-go line puts the device a bit out of step";
    // The line that rises as soon as it is let go makes a short low phase besides.
    if (pullDowns) {
      EXPECT_EQ(stats().count(ViolationKind::timing), 0u);
    }
    device_.reset();
  }
}

TEST_F(MpsseAdapterTest, SyncProbesAreEchoedAsBadCommands) {
  start();
  ASSERT_TRUE(send({0xAA, 0xAB}));
  EXPECT_EQ(take(), (Bytes{0xFA, 0xAA, 0xFA, 0xAB}));
  EXPECT_EQ(adapter_->figures().syncProbes, 2u);
}

// What the model does not take fails the write, named, so that the test fails loudly.
struct RefusedCase {
  const char* name;
  Bytes bytes;
  const char* says;
};

TEST_F(MpsseAdapterTest, AnythingElseIsRefusedByName) {
  const RefusedCase cases[] = {
      {"unknown command", {0x9F}, "unknown MPSSE command 0x9F"},
      {"TMS", {0x4B, 0, 0x01}, "clocks TMS"},
      {"SCK an input", {0x80, 0x10, 0x10, 0x31, 0, 0, 0xAC}, "while SCK is an input"},
  };
  for (const RefusedCase& c : cases) {
    start();
    EXPECT_FALSE(send(c.bytes)) << c.name;
    EXPECT_NE(error_.find(c.says), std::string::npos) << c.name << ": " << error_;
    device_.reset();
  }
  start();
  adapter_->resetMode(now_);
  EXPECT_FALSE(send({0x87}));
  EXPECT_NE(error_.find("not in MPSSE mode"), std::string::npos) << error_;
}

TEST_F(MpsseAdapterTest, AnUnknownCommandIsAnsweredAsTheChipDoes) {
  start();
  EXPECT_FALSE(send({0x9F}));
  EXPECT_EQ(take(), (Bytes{0xFA, 0x9F}));
}

}  // namespace
}  // namespace kesto::vtarget::test
