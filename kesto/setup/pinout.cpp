// The cables' pinouts as text tables, from their own line tables.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kesto/engine/ftdi_wiring.h"
#include "kesto/engine/gpio_wiring.h"
#include "kesto/engine/spi_lines.h"
#include "kesto/kesto.h"
#include "portkit/registers.h"

namespace kesto::setup {
namespace {

using engine::CableLine;
using engine::LineKind;

std::string pins(const CableLine& line) {
  return line.firstPin == line.lastPin
             ? std::to_string(line.firstPin)
             : std::to_string(line.firstPin) + "-" + std::to_string(line.lastPin);
}

std::string portBit(const CableLine& line) {
  if (line.kind == LineKind::ground) return "-";
  int bit = 0;
  while ((line.bit >> bit) != 1) ++bit;
  char text[32];
  std::snprintf(text, sizeof text, "%s bit %d (0x%02X)",
                line.reg == portkit::kDataOffset ? "data" : "status", bit, line.bit);
  return text;
}

const char* direction(LineKind kind) {
  switch (kind) {
    case LineKind::toDevice:
      return "out";
    case LineKind::fromDevice:
      return "in";
    case LineKind::ground:
      return "-";
    case LineKind::unwired:
      break;
  }
  return "open";
}

std::string row(const std::string& signal, const std::string& pin, const std::string& bit,
                const std::string& header, const std::string& resistor, const char* way,
                const char* role) {
  char text[256];
  std::snprintf(text, sizeof text, "%-7s%-7s%-21s%-8s%-10s%-6s%s\n", signal.c_str(), pin.c_str(),
                bit.c_str(), header.c_str(), resistor.c_str(), way, role);
  return text;
}

std::string pinoutText() {
  std::string text =
      "The cable: the PC's 25-pin parallel-port connector (DB-25) to the target's 6-pin\n"
      "programming header (2 x 3, 0.1 inch), a resistor in series in each signal line.\n"
      "The target runs on its own supply; only ground joins it to the PC.\n\n";
  text += row("signal", "DB-25", "port bit", "header", "resistor", "way", "role");
  for (const CableLine& line : engine::kCableLines) {
    if (line.kind == LineKind::unwired) continue;
    text += row(line.signal, pins(line), portBit(line), std::to_string(line.headerPin),
                line.seriesOhms != 0 ? std::to_string(line.seriesOhms) + " ohm" : "-",
                direction(line.kind), line.role);
  }
  text += row("VCC", "-", "-", std::to_string(engine::kHeaderSupplyPin), "-", "-",
              "the target's own supply: not connected to the PC");
  text += "\nDriven by the programmer but not wired by this cable:\n";
  for (const CableLine& line : engine::kCableLines) {
    if (line.kind != LineKind::unwired) continue;
    text += row(line.signal, pins(line), portBit(line), "-", "-", direction(line.kind), line.role);
  }
  return text;
}

std::string gpioRow(const std::string& signal, const std::string& bcm, const std::string& pin,
                    const std::string& header, const char* way, const char* role) {
  char text[256];
  std::snprintf(text, sizeof text, "%-7s%-8s%-9s%-8s%-6s%s\n", signal.c_str(), bcm.c_str(),
                pin.c_str(), header.c_str(), way, role);
  return text;
}

std::string gpioPinoutText() {
  std::string text =
      "The gpio cable: a Raspberry Pi's 40-pin header to the target's 6-pin programming\n"
      "header (2 x 3, 0.1 inch), with the default lines of --cable gpio (gpiochip0).\n"
      "WARNING: the Pi's GPIO is 3.3 V and not 5 V tolerant. A target powered above\n"
      "3.3 V needs a level shifter between the two headers on SCK, MOSI, MISO and RESET;\n"
      "a 3.3 V target may be wired directly. Only ground joins the target to the Pi.\n\n";
  text += gpioRow("signal", "BCM", "Pi pin", "header", "way", "role");
  for (const engine::GpioCableLine& line : engine::kGpioCableLines) {
    text += gpioRow(line.signal, line.bcm >= 0 ? "GPIO" + std::to_string(line.bcm) : "-",
                    std::to_string(line.piPin), std::to_string(line.headerPin),
                    direction(line.kind), line.role);
  }
  text += gpioRow("VCC", "-", "-", std::to_string(engine::kHeaderSupplyPin), "-",
                  "the target's own supply: not connected to the Pi");
  text += "\nOther lines: --cable gpio:CHIP:SCK=N,MOSI=N,MISO=N,RESET=N (offsets or names).\n";
  return text;
}

std::string ftdiRow(const std::string& signal, const std::string& pin, const std::string& adbus,
                    const std::string& header, const char* way, const char* role) {
  char text[256];
  std::snprintf(text, sizeof text, "%-7s%-9s%-8s%-8s%-6s%s\n", signal.c_str(), pin.c_str(),
                adbus.c_str(), header.c_str(), way, role);
  return text;
}

std::string ftdiPinoutText() {
  std::string text =
      "The FTDI cable: an FT232H adapter's ADBUS pins (the first interface's on an FT2232H\n"
      "or FT4232H) to the target's 6-pin programming header (2 x 3, 0.1 inch), with the\n"
      "default pins of --cable ftdi.\n"
      "WARNING: the adapter's pins are 3.3 V and not 5 V tolerant. A target powered above\n"
      "3.3 V needs a level shifter between the two on SCK, MOSI, MISO and RESET; a 3.3 V\n"
      "target may be wired directly. Only ground joins the target to the adapter.\n\n";
  text += ftdiRow("signal", "adapter", "ADBUS", "header", "way", "role");
  for (const engine::FtdiCableLine& line : engine::kFtdiCableLines) {
    text += ftdiRow(line.signal, line.pin,
                    line.kind == LineKind::ground ? "-" : std::to_string(line.adbus),
                    std::to_string(line.headerPin), direction(line.kind), line.role);
  }
  text += ftdiRow("VCC", "-", "-", std::to_string(engine::kHeaderSupplyPin), "-",
                  "the target's own supply: not connected to the adapter");
  text += "\nA 10 kOhm resistor from SCK to ground holds SCK low while the adapter lets it go,\n"
          "so that the adapter keeps each page write's wait itself (a USB round trip a page\n"
          "less).\n";
  text += "Other pins: --cable ftdi:SCK=N,MOSI=N,MISO=N,RESET=N (ADBUS 0 to 7, or AD0 to AD7).\n";
  return text;
}

// Each cable kind's pinout, made once.
struct CablePinout {
  const char* kind;
  std::string (*make)();
};
constexpr CablePinout kCablePinouts[] = {
    {"lpt", pinoutText}, {"gpio", gpioPinoutText}, {"ftdi", ftdiPinoutText}};

const std::string& madePinout(size_t index) {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> made;
    for (const CablePinout& pinout : kCablePinouts) made.push_back(pinout.make());
    return made;
  }();
  return texts[index];
}

}  // namespace
}  // namespace kesto::setup

extern "C" const char* kestoPinoutText(void) {
  return kesto::setup::madePinout(0).c_str();
}

extern "C" const char* kestoCablePinoutText(const char* kind) {
  if (kind == nullptr) return nullptr;
  for (size_t i = 0; i < std::size(kesto::setup::kCablePinouts); ++i) {
    if (std::strcmp(kind, kesto::setup::kCablePinouts[i].kind) == 0) {
      return kesto::setup::madePinout(i).c_str();
    }
  }
  return nullptr;
}
