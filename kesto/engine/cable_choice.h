// A cable as a user names it: "lpt" or "lpt:N" (the parallel port LPTN), or
// "gpio[:CHIP][:SCK=L,MOSI=L,MISO=L,RESET=L]" (lines of a Linux gpiochip, each L an
// offset on the chip or a line's name; the chip by name, path, number or label), or
// "ftdi[...]" (an FTDI adapter, ftdi_cable.h).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kesto/engine/ftdi_cable.h"

namespace kesto::engine {

// The gpio cable's lines, in the order a cable text names them.
enum class GpioRole : uint8_t { sck, mosi, miso, reset };
constexpr const char* kGpioRoleNames[] = {"SCK", "MOSI", "MISO", "RESET"};
constexpr size_t kGpioRoles = std::size(kGpioRoleNames);

// The default lines: the Pi's wiring (gpio_wiring.h), SPI0's pins and GPIO25.
std::array<std::string, kGpioRoles> defaultGpioLines();

struct GpioLineChoice {
  std::string chip = "gpiochip0";  // the Raspberry Pi's first gpiochip
  std::array<std::string, kGpioRoles> lines = defaultGpioLines();
};

struct CableKind;

struct CableChoice {
  const CableKind* kind = nullptr;
  int port = 1;  // lpt: LPTn
  GpioLineChoice gpio;
  FtdiCable ftdi;
};

// The ':'-separated fields of a kind's part after "NAME" (empty, or starting with ':').
std::vector<std::string_view> cableFields(std::string_view rest);

// The kind's part after "NAME" (empty, or starting with ':') into choice.
bool parseLptCable(std::string_view rest, CableChoice& choice, std::string& error);
bool parseGpioCable(std::string_view rest, CableChoice& choice, std::string& error);

}  // namespace kesto::engine
