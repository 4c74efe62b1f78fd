// The cables a board can hang on, one row a kind: its name, how it is named, what it
// needs and whether this machine has one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kesto/engine/cable_choice.h"
#include "kesto/engine/link.h"
#include "portkit/trace_file.h"

namespace kesto::engine {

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

}  // namespace kesto::engine
