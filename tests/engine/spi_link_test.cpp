// The SPI link's port traffic as the virtual target's trace shows it.
#include "kesto/engine/spi_link.h"

#include "kesto/engine/instructions.h"
#include "tests/engine/device_fixture.h"
#include "tests/engine/trace_words.h"

namespace kesto::test {
namespace {

using vtarget::PortAccess;
using vtarget::PortRegister;

class SpiLink : public DeviceTest {
 protected:
  engine::SpiDelays calibrate() {
    return engine::SpiCalibrateDelays(base, kFastClockHz, kFastSpiHz);
  }
  std::vector<PortAccess> dataWrites() const {
    std::vector<PortAccess> out;
    for (const PortAccess& a : target->trace()) {
      if (a.reg == PortRegister::data) out.push_back(a);
    }
    return out;
  }
};

TEST_F(SpiLink, EnableSendsTheWordMostSignificantBitFirstAndLeavesSckLow) {
  open();
  const engine::SpiDelays d = calibrate();
  target->clearStatistics();
  ASSERT_TRUE(engine::SpiEnterProgramming(base, d.halfBit));

  // The sequence before the first attempt, with its waits.
  const std::vector<PortAccess> writes = dataWrites();
  ASSERT_GE(writes.size(), 5u);
  EXPECT_EQ(writes[0].value, 0xC9);
  EXPECT_EQ(writes[1].value, 0x89);
  EXPECT_EQ(writes[2].value, 0xC9);
  EXPECT_EQ(writes[3].value, 0x49);
  EXPECT_GE(writes[1].timeNs - writes[0].timeNs, 20000u);
  EXPECT_GE(writes[2].timeNs - writes[1].timeNs, 200000u);
  EXPECT_GE(writes[4].timeNs - writes[3].timeNs, 1000u);

  const std::vector<TracedWord> words = tracedWords(target->trace());
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].sent, 0xAC530000u);
  EXPECT_EQ((words[0].received >> 8) & 0xFF, 0x53u);
  ASSERT_TRUE(words[0].haveDataAfter);
  EXPECT_EQ(words[0].dataAfter, 0x49);
  // MOSI level per bit: 1010 1100 0101 0011, then sixteen zeros.
  std::string bits;
  for (size_t i = 4; i < writes.size() && bits.size() < 32; i += 2) {
    bits += (writes[i].value & 0x20) != 0 ? '1' : '0';
  }
  EXPECT_EQ(bits, "10101100010100110000000000000000");
}

TEST_F(SpiLink, LastBitStaysOnMosiWhenSckReturnsLow) {
  open();
  const engine::SpiDelays d = calibrate();
  ASSERT_TRUE(engine::SpiEnterProgramming(base, d.halfBit));
  target->clearStatistics();
  engine::SpiExchange(engine::loadPageByte(1, 0x01), base, d.halfBit, engine::SpiWait{});
  const std::vector<TracedWord> words = tracedWords(target->trace());
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].sent, 0x48000001u);
  EXPECT_EQ(words[0].dataAfter, 0x69);
}

TEST_F(SpiLink, ReleaseWritesTheResetPulseThenIdleThenControl) {
  open();
  target->clearStatistics();
  engine::SpiReleaseTarget(base);
  const std::vector<PortAccess> trace = target->trace();
  ASSERT_EQ(trace.size(), 4u);
  const PortAccess expected[] = {{PortRegister::data, 0xC9, 0},
                                 {PortRegister::data, 0x89, 0},
                                 {PortRegister::data, 0xC8, 0},
                                 {PortRegister::control, 0x00, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(trace[i].reg, expected[i].reg) << i;
    EXPECT_EQ(trace[i].value, expected[i].value) << i;
  }
  EXPECT_GE(trace[1].timeNs - trace[0].timeNs, 20000u);
  EXPECT_GE(trace[2].timeNs - trace[1].timeNs, 200000u);
}

TEST_F(SpiLink, AbsentDeviceGetsSixtyFourAttemptsEachWithAnExtraPulse) {
  for (const int simulation : {0, 1}) {
    open("clock=24,absent");
    kestoSetSimulationMode(simulation);
    const engine::SpiDelays d = calibrate();
    target->clearStatistics();
    EXPECT_EQ(engine::SpiEnterProgramming(base, d.halfBit), simulation == 1);
    const std::vector<TracedWord> words = tracedWords(target->trace());
    ASSERT_EQ(words.size(), 64u);
    for (const TracedWord& w : words) EXPECT_EQ(w.sent, 0xAC530000u);
    // After each attempt: 0x49, then 0x59 (SCK high) until the next attempt.
    const std::vector<PortAccess> writes = dataWrites();
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[writes.size() - 3].value, 0x49);  // end of the last exchange
    EXPECT_EQ(writes[writes.size() - 2].value, 0x49);
    EXPECT_EQ(writes[writes.size() - 1].value, 0x59);
    close();
  }
}

TEST_F(SpiLink, ReadDelayLengthensBit24OfTheInstructionsThatCarryData) {
  open();
  Image image;
  image.write(0x0000, std::vector<uint8_t>(40, 0xFF));
  target->clearStatistics();
  ASSERT_EQ(run(image.get(), 3), KESTO_RESULT_SUCCESS);
  std::vector<uint64_t> dataBits;
  std::vector<uint64_t> otherBits;
  for (const TracedWord& w : tracedWords(target->trace())) {
    const uint8_t opcode = w.sent >> 24;
    const bool carriesData = opcode == 0x20 || opcode == 0x28 || opcode == 0x30 || opcode == 0x58;
    (carriesData ? dataBits : otherBits).push_back(w.bit24LowNs);
  }
  ASSERT_EQ(dataBits.size(), 40u);
  ASSERT_GT(otherBits.size(), 128u);
  // 10 us against a half bit of about 0.2 us at 3 MHz.
  EXPECT_GT(median(dataBits), 4 * median(otherBits));
}

// What a device that never echoed sent instead, told apart from its answers.
TEST(Silence, IsToldFromTheAnswersToTheEnableAttempts) {
  using engine::Silence;
  const struct {
    const char* name;
    std::vector<uint32_t> answers;
    Silence silence;
  } cases[] = {
      {"an echo in step", {0x00000000u, 0x00005300u}, Silence::kAnswered},
      {"the line low", {0x00000000u, 0x00000000u}, Silence::kNoEcho},
      {"the line high", {0xFFFFFFFFu, 0xFFFFFFFFu, 0x00000000u}, Silence::kNoEcho},
      {"the echo a bit late", {0x0000A600u, 0x00014C00u}, Silence::kOutOfStep},
      {"the echo a bit early", {0x000029FFu}, Silence::kOutOfStep},
      {"no echo anywhere", {0x12345678u, 0x0F0F0F0Fu}, Silence::kGarbled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine::silenceOf(c.answers.data(), static_cast<int>(c.answers.size())), c.silence);
  }
}

// The silence of the last enable on this thread: an absent device's line stays at one level.
TEST_F(DeviceTest, AnAbsentDeviceIsSilentWithoutAnyEcho) {
  open(std::string(kFastClockOption) + ",absent");
  Image image;
  image.write(0, {0x02});
  EXPECT_EQ(run(image.get(), KESTO_ACTION_VERIFY), KESTO_RESULT_NO_DEVICE);
  EXPECT_EQ(engine::lastSilence(), engine::Silence::kNoEcho);
  close();
  open();
  EXPECT_EQ(run(image.get(), KESTO_ACTION_PROGRAM), KESTO_RESULT_SUCCESS);
  EXPECT_EQ(engine::lastSilence(), engine::Silence::kAnswered);
}

}  // namespace
}  // namespace kesto::test
