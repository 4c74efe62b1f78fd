// Cable texts as --cable takes them: what each names, and why a bad one is refused.
#include <gtest/gtest.h>

#include <string>

#include "kesto/engine/cables.h"

namespace kesto::engine {
namespace {

TEST(CableChoiceTest, NamesTheKindThePortAndTheLines) {
  const struct {
    const char* text;
    const char* kind;
    int port;
    const char* chip;
    std::array<std::string, kGpioRoles> lines;
  } cases[] = {
      {"", "lpt", 1, "gpiochip0", {"11", "10", "9", "25"}},
      {"lpt", "lpt", 1, "gpiochip0", {"11", "10", "9", "25"}},
      {"lpt:3", "lpt", 3, "gpiochip0", {"11", "10", "9", "25"}},
      {"gpio", "gpio", 1, "gpiochip0", {"11", "10", "9", "25"}},
      {"gpio:gpiochip1", "gpio", 1, "gpiochip1", {"11", "10", "9", "25"}},
      {"gpio:/dev/gpiochip2", "gpio", 1, "/dev/gpiochip2", {"11", "10", "9", "25"}},
      {"gpio:SCK=21,MOSI=20,MISO=19,RESET=16", "gpio", 1, "gpiochip0", {"21", "20", "19", "16"}},
      {"gpio:pinctrl-bcm2711:reset=GPIO5",
       "gpio",
       1,
       "pinctrl-bcm2711",
       {"11", "10", "9", "GPIO5"}},
      {"gpio:1:MISO=SPI_MISO", "gpio", 1, "1", {"11", "10", "SPI_MISO", "25"}},
  };
  for (const auto& c : cases) {
    CableChoice choice;
    std::string error;
    ASSERT_TRUE(parseCable(c.text, choice, error)) << c.text << ": " << error;
    EXPECT_STREQ(choice.kind->name, c.kind) << c.text;
    EXPECT_EQ(choice.port, c.port) << c.text;
    EXPECT_EQ(choice.gpio.chip, c.chip) << c.text;
    EXPECT_EQ(choice.gpio.lines, c.lines) << c.text;
  }
}

TEST(CableChoiceTest, RefusesWhatNamesNoCable) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"usb", "unknown cable kind \"usb\": the cables are lpt, gpio, ftdi"},
      {"gpiox:1", "unknown cable kind \"gpiox\": the cables are lpt, gpio, ftdi"},
      {"lpt:4", "lpt cable: \"4\" is no port number from 1 to 3"},
      {"lpt:", "lpt cable: \"\" is no port number from 1 to 3"},
      {"lpt:1x", "lpt cable: \"1x\" is no port number from 1 to 3"},
      {"gpio:", "gpio cable: the form is gpio[:CHIP][:SCK=N,MOSI=N,MISO=N,RESET=N]"},
      {"gpio:a:b", "gpio cable: the form is gpio[:CHIP][:SCK=N,MOSI=N,MISO=N,RESET=N]"},
      {"gpio:SCK=1:gpiochip0", "gpio cable: the form is gpio[:CHIP][:SCK=N,MOSI=N,MISO=N,RESET=N]"},
      {"gpio:c:SCK=1:x", "gpio cable: the form is gpio[:CHIP][:SCK=N,MOSI=N,MISO=N,RESET=N]"},
      {"gpio:CLK=5", "gpio cable: \"CLK\" is none of its lines (SCK, MOSI, MISO, RESET)"},
      {"gpio:SCK=5,MOSI",
       "gpio cable: \"MOSI\" is not ROLE=LINE (SCK, MOSI, MISO, RESET, each a "
       "line's offset or name)"},
      {"gpio:SCK=",
       "gpio cable: \"SCK=\" is not ROLE=LINE (SCK, MOSI, MISO, RESET, each a "
       "line's offset or name)"},
      {"gpio:SCK=5,sck=6", "gpio cable: SCK is given twice"},
      {"gpio:MOSI=11", "gpio cable: line 11 is named for both SCK and MOSI"},
      {"gpio:SCK=4,RESET=4", "gpio cable: line 4 is named for both SCK and RESET"},
  };
  for (const auto& c : cases) {
    CableChoice choice;
    std::string error;
    EXPECT_FALSE(parseCable(c.text, choice, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(CableChoiceTest, EachKindOnceTheDefaultFirst) {
  size_t count = 0;
  const CableKind* kinds = cableKinds(count);
  ASSERT_GE(count, 2u);
  EXPECT_EQ(&kinds[0], &defaultCable());
  EXPECT_STREQ(kinds[0].name, "lpt");
  for (size_t a = 0; a < count; ++a) {
    for (size_t b = a + 1; b < count; ++b) EXPECT_STRNE(kinds[a].name, kinds[b].name);
  }
}

}  // namespace
}  // namespace kesto::engine
