// The cables a board can hang on, one row a kind: its name, how it is named, what it
// needs and whether this machine has one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kesto/engine/cable_choice.h"
#include "kesto/engine/link.h"
#include "portkit/trace_file.h"

namespace kesto::engine {

// Something a cable drives that no other cable may drive at once: a whole port or
// adapter interface ("LPT1"), or one line of a gpiochip with the role it plays there.
struct CablePlace {
  std::string what;            // "line 11 of gpiochip0"
  const char* role = nullptr;  // "SCK"; null for a whole port or interface
};

struct CableKind {
  const char* name;    // "gpio"
  const char* syntax;  // how a --cable names it
  const char* needs;   // what the machine and the user need for it
  // The part of a cable's text after the name into choice; false with the reason.
  bool (*parse)(std::string_view rest, CableChoice& choice, std::string& error);
  // What this machine has of it, one line; false when it has none.
  bool (*present)(std::string& found);
  // The link to the board on the cable; null with the reason in error. For the
  // parallel port, the port must be one the driver claimed. With a trace, every access
  // of its lines is recorded there (line_trace.h).
  std::unique_ptr<Link> (*open)(const CableChoice& choice, std::unique_ptr<portkit::TraceFile> trace,
                                std::string& error);
  // The fastest SPI clock a run may ask of the cable, in Hz: the bound the programs run
  // at for a cable the host paces bit by bit, more for one that clocks words itself.
  uint32_t maxSpiHz;
  // What the cable reaches, told without touching a line (a gpio cable's chip and line
  // names are looked up in the chip's line info); empty when that cannot be told.
  std::vector<CablePlace> (*reaches)(const CableChoice& choice);
};

// Every kind, the default (lpt) first.
const CableKind* cableKinds(size_t& count);
const CableKind& defaultCable();

// Whether a run on the cable may ask for an SPI clock of hz: up to the programs' bound on
// every cable, above it only up to the cable's own fastest, and never above an eighth of
// the device clock; false with the reason.
bool spiClockAllowed(const CableChoice& cable, uint32_t hz, float clockMHz, std::string& why);

// The cable a text names, empty for the default; false, with the reason, when the text
// names no cable kind or the kind refuses the rest.
bool parseCable(std::string_view text, CableChoice& choice, std::string& error);

// Whether no two of the cables reach one port, adapter interface or line; when two do,
// false with the later one's index in clash and, in why, what it shares with the earlier
// ("line 11 of gpiochip0, its SCK, is also the SCK of the cable gpio"). A text that names
// no cable is refused as parseCable refuses it, at its index. A cable whose reach cannot
// be told is left to its run, which refuses lines already held.
bool cablesApart(const std::vector<std::string>& texts, size_t& clash, std::string& why);

}  // namespace kesto::engine
