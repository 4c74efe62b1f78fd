// The FTDI cable as a user names it: "ftdi[:VID:PID][:serial=S][:interface=A|B|C|D]
// [:SCK=N,MOSI=N,MISO=N,RESET=N]", each N an ADBUS pin from 0 to 7 (or AD0 to AD7).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kesto/engine/ftdi_wiring.h"

namespace kesto::engine {

constexpr int kFtdiVendor = 0x0403;
// The adapters the cable knows by default: FT232H, FT2232H, FT4232H.
constexpr int kFtdiProducts[] = {0x6014, 0x6010, 0x6011};

// Which adapter, which of its interfaces, and which ADBUS pins carry the lines.
struct FtdiCable {
  int vendor = kFtdiVendor;
  int product = kFtdiProducts[0];
  std::string serial;  // empty: the only adapter of that kind
  char interface = 'A';
  uint8_t sckPin = ftdiPinOf("SCK");
  uint8_t mosiPin = ftdiPinOf("MOSI");
  uint8_t misoPin = ftdiPinOf("MISO");
  uint8_t resetPin = ftdiPinOf("RESET");
};

// The part of a cable text after "ftdi" (empty, or starting with ':') into cable; false
// with the reason.
bool parseFtdiCable(std::string_view rest, FtdiCable& cable, std::string& error);

}  // namespace kesto::engine
