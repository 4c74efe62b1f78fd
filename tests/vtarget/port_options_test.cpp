#include "vtarget/port_options.h"

#include <gtest/gtest.h>

namespace kesto::vtarget {
namespace {

TEST(PortOptions, ItemsWithoutPrefixGoToEveryPortAndPrefixedOnesToTheirPort) {
  const struct {
    const char* text;
    int ports;
    const char* selected[3];  // for LPT1, LPT2, LPT3
  } cases[] = {
      {"", 3, {"", "", ""}},
      {"clock=24,strict", 2, {"clock=24,strict", "clock=24,strict", ""}},
      {"clock=24,2:absent", 3, {"clock=24", "clock=24,absent", "clock=24"}},
      // In their order, so a later item overrides an earlier one for its port.
      {"clock=24,3:clock=3,1:signature=0x06",
       3,
       {"clock=24,signature=0x06", "clock=24", "clock=24,clock=3"}},
      // A colon inside a value is no prefix.
      {"2:stuck=0x100:0x01,stuck=0x10:0x80",
       2,
       {"stuck=0x10:0x80", "stuck=0x100:0x01,stuck=0x10:0x80", ""}},
      // Empty items reach the option parser, which refuses them.
      {"2:absent,,strict", 2, {",strict", "absent,,strict", ""}},
      {"1:absent", 1, {"absent", "", ""}},
  };
  for (const auto& c : cases) {
    for (int port = 1; port <= c.ports; ++port) {
      std::string selected = "left over";
      std::string error;
      ASSERT_TRUE(optionsForPort(c.text, port, c.ports, selected, error))
          << c.text << ": " << error;
      EXPECT_EQ(selected, c.selected[port - 1]) << c.text << " LPT" << port;
    }
  }
}

TEST(PortOptions, APrefixNamingNoPortIsRefused) {
  const struct {
    const char* text;
    int ports;
    const char* message;  // part of the error
  } cases[] = {
      {"clock=24,3:absent", 2, "\"3:absent\": there is no virtual LPT3 (2 state files named)"},
      {"2:absent", 1, "\"2:absent\": there is no virtual LPT2 (1 state file named)"},
      {"0:absent", 3, "there is no virtual LPT0"},
      {"9:strict", 3, "there is no virtual LPT9"},
      {"strict,2:", 3, "\"2:\": nothing follows the port number"},
  };
  for (const auto& c : cases) {
    std::string selected;
    std::string error;
    EXPECT_FALSE(optionsForPort(c.text, 1, c.ports, selected, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
}  // namespace kesto::vtarget
