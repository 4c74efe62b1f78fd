// The virtual gpiochip that the gpio cable finds while KESTO_VIRTUAL_TARGET is set:
// gpiochip0, labelled "kesto-virtual", with 54 lines named GPIO0 to GPIO53 (or as the
// gpio-name option names them). The board of the n-th state file hangs on line set n
// below, and its lines reach it through virtual LPTn's registers: the same device,
// state file, options, trace and plug file as over the parallel port. The gpio
// options of KESTO_VIRTUAL_OPTIONS (gpio-latency, gpio-chip, gpio-used, gpio-name)
// are read each time the chip is opened. Lines set in one call change together and
// cost one latency, as one kernel request; only lines requested together may be.
#pragma once

#include "portkit/gpio_calls.h"

namespace kesto::portkit {

// The lines a board hangs on, by their offsets on the chip.
struct GpioLineSet {
  unsigned sck;
  unsigned mosi;
  unsigned miso;
  unsigned reset;
};

// Board 1 on the Raspberry Pi's SPI0 pins and GPIO25 (the gpio cable's default), board
// 2 on SPI1's pins and GPIO16, board 3 on GPIO5, 6, 13 and 26.
constexpr GpioLineSet kVirtualLineSets[] = {{11, 10, 9, 25}, {21, 20, 19, 16}, {5, 6, 13, 26}};

constexpr const char* kVirtualChipName = "gpiochip0";
constexpr const char* kVirtualChipLabel = "kesto-virtual";

const GpioCalls& virtualGpiochip();

}  // namespace kesto::portkit
