#include "kesto/engine/cables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "kesto/engine/bit_bang_link.h"
#include "kesto/engine/ftdi_link.h"
#include "kesto/engine/gpio_lines.h"
#include "kesto/engine/gpio_pins.h"
#include "kesto/engine/line_trace.h"
#include "kesto/engine/parallel_port_pins.h"
#include "kesto/kesto.h"
#include "portkit/parport_list.h"
#include "portkit/port_kit.h"

namespace kesto::engine {
namespace {

bool lptPresent(std::string& found) {
  if (std::getenv("KESTO_VIRTUAL_TARGET") != nullptr) {
    found = "virtual ports (KESTO_VIRTUAL_TARGET is set)";
    return true;
  }
  const std::vector<portkit::ListedPort> ports = portkit::listParports();
  found.clear();
  for (const portkit::ListedPort& port : ports) {
    char text[48];
    std::snprintf(text, sizeof text, "parport%d (0x%03X)", port.number,
                  static_cast<unsigned>(port.base));
    found += (found.empty() ? "" : ", ") + std::string(text);
  }
  if (ports.empty()) found = "no parallel port";
  return !ports.empty();
}

bool gpioPresent(std::string& found) {
  std::string failure;
  const std::vector<GpioChipFacts> chips = listGpioChips(failure);
  found.clear();
  for (const GpioChipFacts& chip : chips) {
    found += (found.empty() ? "" : ", ") + chip.name + " (" + chip.label + ", " +
             std::to_string(chip.lines) + " lines)";
  }
  if (!failure.empty()) found = failure;
  if (failure.empty() && chips.empty()) found = "no gpiochip";
  return !chips.empty();
}

bool ftdiPresent(std::string& found) {
  found.clear();
  for (const int product : kFtdiProducts) {
    std::vector<FtdiAdapter> adapters;
    if (!listFtdiAdapters(kFtdiVendor, product, adapters, found)) return false;
    for (const FtdiAdapter& adapter : adapters) {
      char kind[16];
      std::snprintf(kind, sizeof kind, "%04x:%04x", kFtdiVendor, product);
      found += (found.empty() ? "" : ", ") + adapter.serial + " (" + kind + ", " +
               adapter.description + ")";
    }
  }
  if (!found.empty()) return true;
  found = "no FTDI adapter";
  return false;
}

bool parseFtdi(std::string_view rest, CableChoice& choice, std::string& error) {
  return parseFtdiCable(rest, choice.ftdi, error);
}

std::unique_ptr<Link> openFtdi(const CableChoice& choice, std::unique_ptr<portkit::TraceFile> trace,
                               std::string& error) {
  std::unique_ptr<Link> link = FtdiLink::open(choice.ftdi, error);
  if (!link || !trace) return link;
  return std::make_unique<TracedWordLink>(std::move(link), std::move(trace));
}

std::unique_ptr<Link> openLpt(const CableChoice& choice, std::unique_ptr<portkit::TraceFile> trace,
                              std::string& error) {
  const uint16_t base = portkit::claimedPortBase(choice.port);
  if (base == 0) {
    error = "there is no parallel port LPT" + std::to_string(choice.port);
    return nullptr;
  }
  return parallelPortLink(base, std::move(trace));
}

std::unique_ptr<Link> openGpio(const CableChoice& choice, std::unique_ptr<portkit::TraceFile> trace,
                               std::string& error) {
  std::unique_ptr<BitBangPins> pins = GpioPins::open(choice.gpio, error);
  if (!pins) return nullptr;
  if (trace) pins = std::make_unique<TracedPins>(std::move(pins), std::move(trace));
  return std::make_unique<BitBangLink>(std::move(pins));
}

std::vector<CablePlace> lptReaches(const CableChoice& choice) {
  return {{"LPT" + std::to_string(choice.port)}};
}

// The chip by its own name and each line by its offset, whatever their spellings.
std::vector<CablePlace> gpioReaches(const CableChoice& choice) {
  std::string error;
  const std::unique_ptr<GpioLines> lines = GpioLines::open(choice.gpio, false, error);
  if (!lines) return {};
  std::vector<CablePlace> places;
  for (size_t r = 0; r < kGpioRoles; ++r) {
    const unsigned offset = lines->facts(static_cast<GpioRole>(r)).offset;
    places.push_back(
        {"line " + std::to_string(offset) + " of " + lines->chipName(), kGpioRoleNames[r]});
  }
  return places;
}

// One interface of one adapter; with no serial number given, the adapter's own when it is
// the only one of its kind, which is the one the cable would open.
std::vector<CablePlace> ftdiReaches(const CableChoice& choice) {
  const FtdiCable& cable = choice.ftdi;
  std::string serial = cable.serial;
  if (serial.empty()) {
    std::vector<FtdiAdapter> adapters;
    std::string error;
    if (listFtdiAdapters(cable.vendor, cable.product, adapters, error) && adapters.size() == 1) {
      serial = adapters.front().serial;
    }
  }
  char kind[16];
  std::snprintf(kind, sizeof kind, "%04x:%04x", cable.vendor, cable.product);
  return {{std::string("interface ") + cable.interface + " of the FTDI adapter " + kind +
           (serial.empty() ? "" : " " + serial)}};
}

const CableKind kKinds[] = {
    {"lpt", "lpt[:N]",
     "a parallel port LPTn: /dev/parportN (group lp) or direct port I/O (root); -l and -P "
     "choose it as well",
     parseLptCable, lptPresent, openLpt, KESTO_MAX_SPI_HZ, lptReaches},
    {"gpio", "gpio[:CHIP][:SCK=N,MOSI=N,MISO=N,RESET=N]",
     "a Linux gpiochip, /dev/gpiochipN (group gpio), and libgpiod (install libgpiod2); "
     "by default gpiochip0 with SCK=11, MOSI=10, MISO=9, RESET=25 (a Raspberry Pi's SPI0 "
     "pins and GPIO25)",
     parseGpioCable, gpioPresent, openGpio, KESTO_MAX_SPI_HZ, gpioReaches},
    {"ftdi", "ftdi[:VID:PID][:serial=S][:interface=A|B|C|D][:SCK=N,MOSI=N,MISO=N,RESET=N]",
     "an FTDI USB adapter with an MPSSE engine (FT232H 0403:6014 by default, FT2232H "
     "0403:6010, FT4232H 0403:6011), group plugdev through the udev rule, and libftdi1 "
     "(install libftdi1-2); by default AD0 SCK, AD1 MOSI, AD2 MISO, AD4 RESET; serial=S "
     "picks one of several",
     parseFtdi, ftdiPresent, openFtdi, kFtdiMaxSpiHz, ftdiReaches},
};

}  // namespace

const CableKind* cableKinds(size_t& count) {
  count = std::size(kKinds);
  return kKinds;
}

const CableKind& defaultCable() {
  return kKinds[0];
}

bool spiClockAllowed(const CableChoice& cable, uint32_t hz, float clockMHz, std::string& why) {
  if (hz <= KESTO_MAX_SPI_HZ) return true;
  char text[160];
  if (hz > cable.kind->maxSpiHz) {
    std::snprintf(text, sizeof text,
                  "The SPI clock %u Hz is above what the %s cable can clock (%u Hz).", hz,
                  cable.kind->name, cable.kind->maxSpiHz);
    why = text;
    return false;
  }
  const auto eighth = static_cast<uint32_t>(std::llround(static_cast<double>(clockMHz) * 1e6) / 8);
  if (hz <= eighth) return true;
  std::snprintf(text, sizeof text,
                "The SPI clock %u Hz is above an eighth of the device clock %g MHz (%u Hz).", hz,
                static_cast<double>(clockMHz), eighth);
  why = text;
  return false;
}

bool parseCable(std::string_view text, CableChoice& choice, std::string& error) {
  choice = CableChoice{};
  if (text.empty()) {
    choice.kind = &defaultCable();
    return true;
  }
  const std::string_view name = text.substr(0, text.find(':'));
  for (const CableKind& kind : kKinds) {
    if (name != kind.name) continue;
    choice.kind = &kind;
    return kind.parse(text.substr(name.size()), choice, error);
  }
  error = "unknown cable kind \"" + std::string(name) + "\": the cables are ";
  for (const CableKind& kind : kKinds) {
    error += std::string(&kind == kKinds ? "" : ", ") + kind.name;
  }
  return false;
}

bool cablesApart(const std::vector<std::string>& texts, size_t& clash, std::string& why) {
  // Each place reached so far, with the cable that reaches it.
  std::vector<std::pair<CablePlace, const std::string*>> reached;
  for (size_t index = 0; index < texts.size(); ++index) {
    CableChoice choice;
    clash = index;
    if (!parseCable(texts[index], choice, why)) return false;
    const std::vector<CablePlace> places = choice.kind->reaches(choice);
    for (const CablePlace& place : places) {
      for (const auto& [earlier, cable] : reached) {
        if (earlier.what != place.what) continue;
        why = place.what + (place.role ? std::string(", its ") + place.role + "," : "") +
              " is also " + (earlier.role ? std::string("the ") + earlier.role + " of " : "") +
              "the cable " + (cable->empty() ? defaultCable().name : *cable);
        return false;
      }
    }
    for (const CablePlace& place : places) reached.emplace_back(place, &texts[index]);
  }
  return true;
}

}  // namespace kesto::engine
