// A cable as a user names it: "lpt" or "lpt:N" (the parallel port LPTN), or
// "gpio[:CHIP][:SCK=L,MOSI=L,MISO=L,RESET=L]" (lines of a Linux gpiochip, each L an
// offset on the chip or a line's name; the chip by name, path, number or label).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kesto::engine {

// The gpio cable's lines, in the order the spec names them.
enum class GpioRole : uint8_t { sck, mosi, miso, reset };
constexpr const char* kGpioRoleNames[] = {"SCK", "MOSI", "MISO", "RESET"};
constexpr size_t kGpioRoles = std::size(kGpioRoleNames);

struct GpioPinSpec {
  // The Raspberry Pi's first gpiochip, its SPI0 pins (BCM 11, 10, 9) and BCM 25.
  std::string chip = "gpiochip0";
  std::array<std::string, kGpioRoles> lines = {"11", "10", "9", "25"};
};

struct CableKind;

struct CableSpec {
  const CableKind* kind = nullptr;
  int port = 1;  // lpt: LPTn
  GpioPinSpec gpio;
};

// The kind's part after "NAME" (empty, or starting with ':') into spec.
bool parseLptCable(std::string_view rest, CableSpec& spec, std::string& error);
bool parseGpioCable(std::string_view rest, CableSpec& spec, std::string& error);

}  // namespace kesto::engine
