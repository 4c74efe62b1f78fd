// The gpio cable's lines on the virtual gpiochip: found and checked before any line is
// touched, held while in use, and the board left idle when they are let go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kesto/engine/cables.h"
#include "kesto/engine/gpio_lines.h"
#include "kesto/engine/session.h"
#include "kesto/engine/transaction.h"
#include "portkit/gpio_calls.h"
#include "portkit/registers.h"
#include "tests/engine/device_fixture.h"
#include "vtarget/port_lines.h"

namespace kesto::engine {
namespace {

class GpioLinesTest : public test::DeviceTest {
 protected:
  // What the board of line set n sees on its port's data register.
  uint8_t data(int n = 1) const { return portkit::inRegister(static_cast<uint16_t>(bases[n - 1])); }
  std::unique_ptr<GpioLines> openCable(const std::string& text, std::string& error) {
    CableChoice choice;
    EXPECT_TRUE(parseCable(text, choice, error)) << error;
    return GpioLines::open(choice.gpio, true, error);
  }
};

TEST_F(GpioLinesTest, HeldLinesDriveTheBoardAndAreLeftIdle) {
  open(test::kFastClockOption, 2);
  std::string error;
  {
    const std::unique_ptr<GpioLines> lines = openCable("gpio:SCK=21,MOSI=20,MISO=19,RESET=16", error);
    ASSERT_NE(lines, nullptr) << error;
    EXPECT_EQ(lines->chipName(), "gpiochip0");
    EXPECT_EQ(lines->facts(GpioRole::miso).name, "GPIO19");
    EXPECT_EQ(data(2), 0x49);  // reset released, clock and data low
    lines->setOutputs(true, true, true);
    EXPECT_EQ(data(2), 0x79);
    lines->setOutputs(false, true, true);
    EXPECT_EQ(data(2), 0x69);
    lines->setOutputs(false, false, false);
    EXPECT_EQ(data(2), 0x89);
    kestoWaitAtLeast(200);  // a reset pulse as long as the device needs
    EXPECT_TRUE(lines->readData());  // an idle device leaves MISO high
    // The same lines are held: a second cable on them is refused.
    std::string second;
    EXPECT_EQ(openCable("gpio:SCK=21,MOSI=20,MISO=19,RESET=16", second), nullptr);
    EXPECT_EQ(second, "line 21 of gpiochip0 is used by kesto");
  }
  EXPECT_EQ(data(2), 0x49);
  EXPECT_NE(openCable("gpio:SCK=21,MOSI=20,MISO=19,RESET=16", error), nullptr) << error;
}

// The levels of RESET, SCK and MOSI that the board saw, one entry per change.
std::vector<uint8_t> lineChanges(const std::vector<vtarget::PortAccess>& trace) {
  constexpr uint8_t kLines = vtarget::kResetLine | vtarget::kSckLine | vtarget::kMosiLine;
  std::vector<uint8_t> changes;
  for (const vtarget::PortAccess& access : trace) {
    if (access.reg != vtarget::PortRegister::data) continue;
    const uint8_t levels = access.value & kLines;
    if (changes.empty() || changes.back() != levels) changes.push_back(levels);
  }
  return changes;
}

// The board on the gpio cable sees the lines change as on the parallel port: SCK and
// MOSI that change together in one step, never one before the other.
TEST_F(GpioLinesTest, TheBoardSeesTheParallelPortsSequence) {
  std::vector<uint8_t> seen[2];
  const char* cables[] = {"lpt:1", "gpio"};
  for (int c = 0; c < 2; ++c) {
    open();
    test::Image image;
    image.write(0x0000, {0x02, 0x00, 0x03, 0xF8, 0x5A});
    CableChoice choice;
    std::string error;
    ASSERT_TRUE(parseCable(cables[c], choice, error)) << error;
    const std::unique_ptr<Link> link = choice.kind->open(choice, nullptr, error);
    ASSERT_NE(link, nullptr) << error;
    {
      Session session(*link);
      ASSERT_TRUE(session.claimed());
      EXPECT_EQ(runTransaction(session, {image.get(), test::kFastClockHz, test::kFastSpiHz,
                                         KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, 0, nullptr}),
                KESTO_RESULT_SUCCESS);
    }
    const std::vector<vtarget::PortAccess> trace = target->trace();
    ASSERT_LT(trace.size(), vtarget::PortTrace::kCapacity) << "the trace lost its start";
    seen[c] = lineChanges(trace);
    close();
  }
  EXPECT_GT(seen[0].size(), 1000u) << "the words of the run are in the trace";
  EXPECT_EQ(seen[1], seen[0]);
}

TEST_F(GpioLinesTest, MisoComesFromTheBoard) {
  open("clock=24,miso=0");
  std::string error;
  const std::unique_ptr<GpioLines> lines = openCable("gpio", error);
  ASSERT_NE(lines, nullptr) << error;
  EXPECT_FALSE(lines->readData());
}

TEST_F(GpioLinesTest, LinesByName) {
  open("clock=24,gpio-name=11:SPI_SCLK,gpio-name=9:SPI_MISO");
  std::string error;
  const std::unique_ptr<GpioLines> lines = openCable("gpio:kesto-virtual:SCK=SPI_SCLK,MISO=SPI_MISO", error);
  ASSERT_NE(lines, nullptr) << error;
  EXPECT_EQ(lines->facts(GpioRole::sck).offset, 11u);
  EXPECT_EQ(lines->facts(GpioRole::miso).offset, 9u);
  EXPECT_EQ(lines->facts(GpioRole::sck).consumer, "");
}

TEST_F(GpioLinesTest, RefusedBeforeAnyLineIsTouched) {
  const struct {
    const char* options;
    const char* cable;
    const char* error;
  } cases[] = {
      {"gpio-chip=missing", "gpio", "gpiochip0: no such gpiochip (tarnelc --list-cables lists the chips)"},
      {"", "gpio:gpiochip5", "gpiochip5: no such gpiochip (tarnelc --list-cables lists the chips)"},
      {"gpio-chip=busy", "gpio", "gpiochip0: the gpiochip is busy (another program holds it)"},
      {"gpio-chip=denied", "gpio",
       "gpiochip0: permission denied; the user must be in the group gpio (sudo usermod -aG gpio "
       "$USER, then log in again)"},
      // /dev/null stands for a chip's file that no rule gave to a group: root's.
      {"gpio-chip=denied", "gpio:null",
       "null: permission denied; the udev rule 60-kesto-gpio.rules that gives the gpiochips to "
       "the group gpio is not in force (tarnelc --doctor --cable gpio says how to apply it)"},
      {"", "gpio:SCK=60", "line 60 is past gpiochip0's 54 lines (0 to 53)"},
      {"", "gpio:RESET=FOO", "gpiochip0 has no line named \"FOO\""},
      {"gpio-used=10:spi0", "gpio", "line 10 of gpiochip0 is used by spi0"},
      {"gpio-name=4:CLK", "gpio:SCK=CLK,MOSI=4", "line 4 of gpiochip0 is named for both SCK and MOSI"},
  };
  for (const auto& c : cases) {
    open(std::string("clock=24") + (*c.options != '\0' ? "," : "") + c.options);
    std::string error;
    EXPECT_EQ(openCable(c.cable, error), nullptr) << c.cable;
    EXPECT_EQ(error, c.error) << c.options << " " << c.cable;
    EXPECT_EQ(data(), 0x00) << "a line was touched: " << c.options << " " << c.cable;
    close();
  }
}

TEST_F(GpioLinesTest, ListsTheVirtualChip) {
  open();
  std::string failure;
  const std::vector<GpioChipFacts> chips = listGpioChips(failure);
  EXPECT_EQ(failure, "");
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_EQ(chips[0].name, "gpiochip0");
  EXPECT_EQ(chips[0].label, "kesto-virtual");
  EXPECT_EQ(chips[0].lines, 54u);
  close();
  open("clock=24,gpio-chip=missing");
  EXPECT_TRUE(listGpioChips(failure).empty());
}

// Without libgpiod the cable and the chips' list say which package brings it.
TEST(GpioLibrary, WithoutLibgpiodTheCableSaysWhatToInstall) {
  portkit::installGpiodLibrary("libgpiod-not-installed.so.2");
  GpioLineChoice choice;
  std::string error;
  EXPECT_EQ(GpioLines::open(choice, true, error), nullptr);
  std::string failure;
  EXPECT_TRUE(listGpioChips(failure).empty());
  portkit::installGpiodLibrary(nullptr);
  const std::string advice = "the gpio cable needs libgpiod: install libgpiod2 (libgpiod-not-installed.so.2";
  EXPECT_EQ(error.rfind(advice, 0), 0u) << error;
  EXPECT_EQ(failure.rfind(advice, 0), 0u) << failure;
}

}  // namespace
}  // namespace kesto::engine
