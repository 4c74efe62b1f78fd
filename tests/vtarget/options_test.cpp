#include "vtarget/options.h"

#include <gtest/gtest.h>

namespace kesto::vtarget {
namespace {

TEST(Options, EmptyTextGivesTheDefaults) {
  Options options;
  options.absent = true;
  std::string error;
  ASSERT_TRUE(parseOptions("", options, error)) << error;
  EXPECT_FALSE(options.absent);
  EXPECT_FALSE(options.strict);
  EXPECT_FALSE(options.signature.has_value());
  EXPECT_DOUBLE_EQ(options.clockMhz, 14.7456);
  EXPECT_EQ(options.desync, 0u);
  EXPECT_TRUE(options.stuck.empty());
  EXPECT_EQ(options.noise, 0.0);
  EXPECT_EQ(options.seed, kDefaultNoiseSeed);
  EXPECT_FALSE(options.misoStuck.has_value());
  EXPECT_EQ(options.latency.latencyNs, 0u);
  EXPECT_EQ(options.latency.jitterNs, 0u);
  EXPECT_EQ(options.plugFile, "");
  EXPECT_EQ(options.usb.roundTripNs, 0u);
  EXPECT_EQ(options.usb.transferBytes, 4096u);
  EXPECT_FALSE(options.usb.unplugAfter.has_value());
  EXPECT_FALSE(options.usb.held);
  EXPECT_FALSE(options.usb.noPullDowns);
}

TEST(Options, EveryOptionIsRead) {
  Options options;
  std::string error;
  ASSERT_TRUE(
      parseOptions("absent,strict,signature=0x06,clock=24,desync=31,stuck=0x7FFF:0xFF,stuck=10:3,"
                   "noise=0.5,seed=0xFFFFFFFFFFFFFFFF,stop=120,miso=0,latency=1000000:250,"
                   "plug=/run/line/board=1,usb-round-trip=125000,usb-transfer=512,usb-unplug=40,"
                   "usb-held,usb-no-pull-downs",
                   options, error))
      << error;
  EXPECT_TRUE(options.absent);
  EXPECT_TRUE(options.strict);
  EXPECT_EQ(options.signature, uint8_t{0x06});
  EXPECT_DOUBLE_EQ(options.clockMhz, 24.0);
  EXPECT_EQ(options.desync, 31u);
  ASSERT_EQ(options.stuck.size(), 2u);
  EXPECT_EQ(options.stuck[0].address, 0x7FFF);
  EXPECT_EQ(options.stuck[0].mask, 0xFF);
  EXPECT_EQ(options.stuck[1].address, 10);
  EXPECT_EQ(options.stuck[1].mask, 3);
  EXPECT_DOUBLE_EQ(options.noise, 0.5);
  EXPECT_EQ(options.seed, UINT64_MAX);
  EXPECT_EQ(options.stopAfter, uint64_t{120});
  EXPECT_EQ(options.misoStuck, false);
  EXPECT_EQ(options.latency.latencyNs, 1000000u);
  EXPECT_EQ(options.latency.jitterNs, 250u);
  EXPECT_EQ(options.plugFile, "/run/line/board=1");
  EXPECT_EQ(options.usb.roundTripNs, 125000u);
  EXPECT_EQ(options.usb.transferBytes, 512u);
  EXPECT_EQ(options.usb.unplugAfter, uint64_t{40});
  EXPECT_TRUE(options.usb.noPullDowns);
  EXPECT_TRUE(options.usb.held);
}

TEST(Options, MisoHeldHighAndALatencyWithoutJitter) {
  Options options;
  std::string error;
  ASSERT_TRUE(parseOptions("miso=1,latency=500", options, error)) << error;
  EXPECT_EQ(options.misoStuck, true);
  EXPECT_EQ(options.latency.latencyNs, 500u);
  EXPECT_EQ(options.latency.jitterNs, 0u);
}

struct BadCase {
  const char* text;
  const char* message;  // part of the error
};

TEST(Options, BadTextIsRefusedWithTheOffendingItem) {
  const BadCase cases[] = {
      {"loud", "unknown virtual target option \"loud\""},
      {"absent,", "empty item"},
      {",strict", "empty item"},
      {"strict=1", "\"strict=1\": takes no value"},
      {"signature", "\"signature\": needs a value"},
      {"signature=0x100", "a byte"},
      {"signature=", "a byte"},
      {"signature=0xZZ", "a byte"},
      {"clock=0", "above 0"},
      {"clock=-3", "above 0"},
      {"clock=fast", "above 0"},
      {"clock=inf", "above 0"},
      {"desync=32", "0 to 31"},
      {"desync=-1", "0 to 31"},
      {"stuck=0x8000:1", "ADDR:MASK"},
      {"stuck=5", "ADDR:MASK"},
      {"stuck=5:0x100", "ADDR:MASK"},
      {"noise=1.5", "from 0 to 1"},
      {"noise=nan", "from 0 to 1"},
      {"seed=x", "unsigned"},
      {"stop=-1", "an instruction count"},
      {"stop", "needs a value"},
      {"miso=2", "0 or 1"},
      {"miso=", "0 or 1"},
      {"miso", "needs a value"},
      {"usb-round-trip=100000001", "up to 100000000"},
      {"usb-transfer=63", "from 64 to 65536"},
      {"usb-transfer=65537", "from 64 to 65536"},
      {"usb-unplug=x", "a transfer count"},
      {"usb-held=1", "takes no value"},
      {"latency=fast", "NS or NS:JITTER_NS"},
      {"latency=1000001", "NS or NS:JITTER_NS"},
      {"latency=5:", "NS or NS:JITTER_NS"},
      {"latency=5:1000001", "NS or NS:JITTER_NS"},
      {"latency=:5", "NS or NS:JITTER_NS"},
      {"plug=", "a file name"},
      {"plug", "needs a value"},
      {"Strict", "unknown"},
      {" strict", "unknown"},
  };
  for (const BadCase& c : cases) {
    Options options;
    std::string error;
    EXPECT_FALSE(parseOptions(c.text, options, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(Options, AnUnknownOptionIsAnsweredWithEveryKnownName) {
  Options options;
  std::string error;
  ASSERT_FALSE(parseOptions("loud", options, error));
  EXPECT_NE(error.find("(known: absent, strict, signature=, clock=, desync=, stuck=, noise=, "
                       "seed=, stop=, miso=, latency=, plug=, gpio-latency=, gpio-chip=, gpio-used=, "
                       "gpio-name=, usb-round-trip=, usb-transfer=, usb-unplug=, usb-held, usb-no-pull-downs)"),
            std::string::npos)
      << error;
}

TEST(Options, TheVirtualGpiochipsItems) {
  Options options;
  std::string error;
  ASSERT_TRUE(parseOptions("gpio-latency=2000,gpio-chip=busy,gpio-used=11:spi0,gpio-used=9:"
                           "spi0,gpio-name=53:LAST",
                           options, error))
      << error;
  EXPECT_EQ(options.gpioLatencyNs, 2000u);
  EXPECT_EQ(options.gpioChip, GpioChipState::busy);
  ASSERT_EQ(options.gpioUsed.size(), 2u);
  EXPECT_EQ(options.gpioUsed[1].offset, 9u);
  EXPECT_EQ(options.gpioUsed[1].text, "spi0");
  ASSERT_EQ(options.gpioNames.size(), 1u);
  EXPECT_EQ(options.gpioNames[0].text, "LAST");
  const struct {
    const char* text;
    const char* expected;
  } refused[] = {
      {"gpio-latency=1000001", "NS, up to 1000000"},
      {"gpio-chip=gone", "missing, busy or denied"},
      {"gpio-used=54:x", "LINE:CONSUMER with a line from 0 to 53"},
      {"gpio-used=3:", "LINE:CONSUMER with a line from 0 to 53"},
      {"gpio-name=3", "LINE:NAME with a line from 0 to 53"},
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(parseOptions(r.text, options, error)) << r.text;
    EXPECT_EQ(error, "virtual target option \"" + std::string(r.text) + "\": the value must be " +
                         r.expected);
  }
}

TEST(Options, ABoardsFaultsAreItsStuckBits) {
  const struct {
    const char* text;
    std::vector<std::pair<uint16_t, uint8_t>> stuck;  // empty for none
  } cases[] = {
      {"", {}},
      {" \n", {}},
      {"stuck=0x10:0x01\n", {{0x10, 0x01}}},
      {"stuck=0x10:0x01,stuck=32767:0x80", {{0x10, 0x01}, {0x7FFF, 0x80}}},
      {" stuck=0x10:0x01 ,\tstuck=2:3\n", {{0x10, 0x01}, {2, 3}}},
  };
  for (const auto& c : cases) {
    std::vector<StuckBits> stuck = {{1, 1}};
    std::string error;
    ASSERT_TRUE(parseBoardFaults(c.text, stuck, error)) << c.text << ": " << error;
    ASSERT_EQ(stuck.size(), c.stuck.size()) << c.text;
    for (size_t i = 0; i < stuck.size(); ++i) {
      EXPECT_EQ(stuck[i].address, c.stuck[i].first) << c.text;
      EXPECT_EQ(stuck[i].mask, c.stuck[i].second) << c.text;
    }
  }
  const BadCase refused[] = {
      {"absent", "\"absent\": a board's faults are stuck=ADDR:MASK items"},
      {"stuck=1:1,plug=x", "\"plug=x\": a board's faults are stuck=ADDR:MASK items"},
      {"stuck=0x8000:1", "ADDR:MASK"},
      {"stuck", "needs a value"},
      {"stuck=1:1,", "empty item"},
  };
  for (const BadCase& c : refused) {
    std::vector<StuckBits> stuck;
    std::string error;
    EXPECT_FALSE(parseBoardFaults(c.text, stuck, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    EXPECT_TRUE(stuck.empty()) << c.text;
  }
}

}  // namespace
}  // namespace kesto::vtarget
