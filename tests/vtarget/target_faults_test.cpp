// A host that breaks the rules, and the faults the options give the device.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/vtarget/target_fixture.h"

namespace kesto::vtarget::test {
namespace {

class DesyncTest : public TargetTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(DesyncTest, HostGetsInStepAfterOneExtraPulsePerMissingBit) {
  const unsigned n = GetParam();
  open("desync=" + std::to_string(n));
  EXPECT_EQ(host().enterProgramming(), static_cast<int>((32 - n) % 32) + 1);
  EXPECT_EQ(exchange(kReadSignatureWord, true) & 0xFF, kDefaultSignature);
  EXPECT_EQ(stats().count(ViolationKind::timing), 0u);
  // After the next reset the device is out of step again by the same amount.
  EXPECT_EQ(host().enterProgramming(), static_cast<int>((32 - n) % 32) + 1);
}

INSTANTIATE_TEST_SUITE_P(Shifts, DesyncTest, ::testing::Values(0u, 1u, 5u, 31u));

TEST_F(TargetTest, OutOfStepDeviceNeverAnswersTheEcho) {
  open("desync=1");
  ASSERT_EQ(host().enterProgramming(0), 0);
  // Without the extra pulse the host stays one bit off for good.
  for (int attempt = 0; attempt < 40; ++attempt) {
    EXPECT_NE((exchange(kEnableWord) >> 8) & 0xFF, 0x53u) << attempt;
  }
}

struct BusyCase {
  const char* name;
  bool afterErase;
  int64_t completionNs;  // when the next instruction completes, from the end of busy time
  bool busy;
};

TEST_F(TargetTest, InstructionsCompletedWhileBusyAreIgnoredAndCounted) {
  const BusyCase cases[] = {
      {"well within write page", false, -4'000'000, true},
      {"1 ns before write page is done", false, -1, true},
      {"as write page is done", false, 0, false},
      {"well within chip erase", true, -400'000'000, true},
      {"1 ns before chip erase is done", true, -1, true},
      {"as chip erase is done", true, 0, false},
  };
  constexpr uint64_t kHalf = 1'700;
  for (const BusyCase& c : cases) {
    SCOPED_TRACE(c.name);
    openEnabled("", {.halfBitNs = kHalf, .readDelayNs = 10'000, .accessNs = 0});
    exchange(c.afterErase ? kChipEraseWord : writePageWord(9));
    // The exchange ends two half bits after its completing edge; the next one completes
    // 63 half bits after it starts.
    const int64_t busyNs = c.afterErase ? kChipEraseBusyNs : kWritePageBusyNs;
    host().wait(static_cast<uint64_t>(busyNs + c.completionNs - 65 * int64_t{kHalf}));
    if (c.afterErase) {
      exchange(kEnableWord);
      EXPECT_EQ(stats().count(InstructionKind::programmingEnable), c.busy ? 1u : 2u);
    } else {
      exchange(setWriteCycleWord(19));
      EXPECT_EQ(stats().writeCycle, c.busy ? kNotSeen : 19u);
    }
    EXPECT_EQ(stats().count(ViolationKind::busy), c.busy ? 1u : 0u);
  }
}

struct ReadAccessCase {
  const char* name;
  const char* options;
  bool readDelay;
  uint8_t answer;
  uint64_t violations;
};

TEST_F(TargetTest, DataReadBeforeItIsReadyIsAViolation) {
  const ReadAccessCase cases[] = {
      {"with read delay", "", true, 0x5A, 0},
      {"without read delay", "", false, 0x5A, 1},
      {"with read delay, strict", "strict", true, 0x5A, 0},
      // At 1700 ns half bits, the first data bit is read 3.4 us after bit 23.
      {"without read delay, strict", "strict", false, 0x5A ^ 0x80, 1},
  };
  for (const ReadAccessCase& c : cases) {
    SCOPED_TRACE(c.name);
    openEnabled(c.options, {.halfBitNs = 1'700, .readDelayNs = 10'000, .accessNs = 0});
    host().programPage(0, std::vector<uint8_t>(128, 0x5A));
    EXPECT_EQ(exchange(readByteWord(5), c.readDelay) & 0xFF, c.answer);
    EXPECT_EQ(stats().count(ViolationKind::readAccess), c.violations);
  }
}

struct TimingCase {
  const char* name;
  const char* options;
  uint64_t halfBitNs;
  bool violation;
  bool answers;
};

TEST_F(TargetTest, ShortClockPhasesAreViolationsAndStrictTakesWrongBits) {
  const TimingCase cases[] = {
      {"300 kHz at 14.7456 MHz", "", 1'700, false, true},
      {"two clocks at 14.7456 MHz", "", 136, false, true},
      {"under two clocks", "", 135, true, true},
      {"under two clocks, strict", "strict", 135, true, false},
      {"two clocks at 2 MHz", "clock=2", 1'000, false, true},
      {"under two clocks at 2 MHz, strict", "clock=2,strict", 999, true, false},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.options, {.halfBitNs = c.halfBitNs, .readDelayNs = 10'000, .accessNs = 0});
    EXPECT_EQ(host().enterProgramming(1) == 1, c.answers);
    EXPECT_EQ(stats().count(ViolationKind::timing) > 0, c.violation);
    EXPECT_EQ(stats().shortestHalfPeriodNs, c.halfBitNs);
    EXPECT_EQ(stats().shortestPeriodNs, 2 * c.halfBitNs);
  }
}

TEST_F(TargetTest, UnpacedExtraPulseIsAShortHighPhase) {
  open("desync=31", {.halfBitNs = 1'700, .readDelayNs = 10'000, .accessNs = 40});
  EXPECT_EQ(host().enterProgramming(), 2);
  // The extra pulse's high phase lasts one port access; nothing else is short.
  EXPECT_EQ(stats().count(ViolationKind::timing), 1u);
  EXPECT_EQ(stats().shortestHalfPeriodNs, 40u);
}

TEST_F(TargetTest, ShortResetPulseIsCountedAndResetsNothing) {
  openEnabled();
  host().enterProgramming(0, 150'000);
  EXPECT_EQ(stats().count(ViolationKind::shortReset), 1u);
  EXPECT_EQ(stats().resets, 1u);
  EXPECT_EQ(exchange(kReadSignatureWord, true) & 0xFF, kDefaultSignature);
  host().enterProgramming(0, 200'000);
  EXPECT_EQ(stats().resets, 2u);
  EXPECT_EQ(exchange(kReadSignatureWord, true) & 0xFF, 0xFFu);
  EXPECT_EQ(stats().count(ViolationKind::notEnabled), 1u);
}

TEST_F(TargetTest, AbsentDeviceNeverAnswers) {
  open("absent");
  EXPECT_EQ(host().enterProgramming(), 0);
  EXPECT_EQ(exchange(kReadSignatureWord, true), 0xFFFFFFFFu);
  for (const PortAccess& access : target().trace()) {
    if (access.reg == PortRegister::status) {
      ASSERT_EQ(access.value, 0x20);
    }
  }
  EXPECT_EQ(stats().enableAttempts, 0u);
  EXPECT_EQ(stats().resets, 0u);
  EXPECT_EQ(stats().unknownWords, 0u);
}

// A stuck MISO line: the device itself runs on, enabled, but the host only ever reads
// the stuck level.
TEST_F(TargetTest, AStuckMisoLineReadsItsLevelWhateverTheDeviceAnswers) {
  const struct {
    const char* options;
    uint32_t answer;
  } cases[] = {{"miso=0", 0x00000000u}, {"miso=1", 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    open(c.options);
    EXPECT_EQ(host().enterProgramming(), 0);
    EXPECT_EQ(exchange(kReadSignatureWord, true), c.answer);
    // The device took the first enable; only the line hid its echo.
    EXPECT_GE(stats().count(InstructionKind::programmingEnable), 1u);
    host_.reset();
    device_.reset();
  }
}

TEST_F(TargetTest, EveryDataWriteControlWriteAndStatusReadIsCounted) {
  open();
  host().writeControl(0x02);
  EXPECT_EQ(target().portAccesses(), 1u);
  exchange(kReadSignatureWord);
  // Two writes and a read a bit, and the closing write.
  EXPECT_EQ(target().portAccesses(), 1u + 32 * 3 + 1);
  target().clearStatistics();
  EXPECT_EQ(target().portAccesses(), 0u);
}

TEST_F(TargetTest, TheLatencyOptionIsTheAccessLatencyTheDeviceAsksOfItsPort) {
  open("latency=1500:300");
  EXPECT_EQ(device_->accessLatency().latencyNs, 1500u);
  EXPECT_EQ(device_->accessLatency().jitterNs, 300u);
}

TEST_F(TargetTest, TheStopOptionEndsTheAnswersAfterItsCount) {
  openEnabled("stop=3");  // programming enable is the first
  EXPECT_EQ(exchange(kReadSignatureWord, true) & 0xFF, kDefaultSignature);
  EXPECT_EQ(exchange(kReadSignatureWord, true) & 0xFF, kDefaultSignature);
  EXPECT_EQ(exchange(kReadSignatureWord, true), 0xFFFFFFFFu);
  EXPECT_EQ(host().enterProgramming(), 0);
  EXPECT_EQ(stats().enableAttempts, 1u);
}

TEST_F(TargetTest, StopAtZeroIsADeviceThatNeverAnswers) {
  open("stop=0");
  EXPECT_EQ(host().enterProgramming(), 0);
  EXPECT_EQ(stats().enableAttempts, 0u);
}

// As a device that lost power: the host sees it fail instead of losing writes unseen.
TEST_F(TargetTest, ASaveThatFailsStopsTheDeviceWithTheReasonOnStandardError) {
  openEnabled();
  // A folder in the state file's place: every save from now on fails.
  std::filesystem::remove(statePath());
  std::filesystem::create_directory(statePath());
  ::testing::internal::CaptureStderr();
  host().chipErase();
  EXPECT_EQ(host().enterProgramming(), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("vtarget: cannot save virtual target state file \"" + statePath() +
                     "\": is a directory; the device answers no more\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(exchange(kReadSignatureWord, true), 0xFFFFFFFFu);
  std::filesystem::remove(statePath());
}

TEST_F(TargetTest, StuckBitsStayOneWhenProgrammed) {
  openEnabled("stuck=0x185:0x81,stuck=0x185:0x02,stuck=386:0x10");
  host().programPage(3, std::vector<uint8_t>(128, 0x00));
  EXPECT_EQ(host().readByte(0x185), 0x83);
  EXPECT_EQ(host().readByte(0x182), 0x10);
  EXPECT_EQ(host().readByte(0x184), 0x00);
  EXPECT_EQ(host().readByte(0x186), 0x00);
}

TEST_F(TargetTest, FullNoiseFlipsEveryMisoBit) {
  open("noise=1");
  host().enterProgramming(0);
  EXPECT_EQ(exchange(kEnableWord), ~0xFFFF53FFu);
}

TEST_F(TargetTest, NoiseRepeatsWithItsSeed) {
  const auto answers = [this](const std::string& options) {
    open(options);
    host().enterProgramming(0);
    std::vector<uint32_t> words;
    for (int i = 0; i < 8; ++i) words.push_back(exchange(kEnableWord));
    device_.reset();
    return words;
  };
  const std::vector<uint32_t> first = answers("noise=0.25,seed=7");
  EXPECT_EQ(answers("noise=0.25,seed=7"), first);
  EXPECT_NE(answers("noise=0.25,seed=8"), first);
  EXPECT_NE(answers("noise=0.25"), first);
  EXPECT_EQ(answers("noise=0"), std::vector<uint32_t>(8, 0xFFFF53FFu));
}

}  // namespace
}  // namespace kesto::vtarget::test
