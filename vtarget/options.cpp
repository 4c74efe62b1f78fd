#include "vtarget/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace kesto::vtarget {
namespace {

// An unsigned number, decimal or with 0x hexadecimal, up to max.
bool parseUnsigned(std::string_view text, uint64_t max, uint64_t& value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  return !text.empty() && ec == std::errc() && ptr == end && value <= max;
}

bool parseDecimal(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

using Apply = bool (*)(std::string_view value, Options& options);

struct OptionRule {
  std::string_view name;
  bool takesValue;
  std::string_view expected;  // what the value must be, for the error text
  Apply apply;
};

// OFFSET:TEXT, with a line of the virtual gpiochip and a text that is not empty.
bool parseLineText(std::string_view v, std::vector<GpioLineText>& into) {
  const size_t colon = v.find(':');
  uint64_t offset = 0;
  if (colon == std::string_view::npos || colon + 1 == v.size() ||
      !parseUnsigned(v.substr(0, colon), kGpioLines - 1, offset)) {
    return false;
  }
  into.push_back({static_cast<unsigned>(offset), std::string(v.substr(colon + 1))});
  return true;
}

constexpr struct {
  std::string_view name;
  GpioChipState state;
} kChipStates[] = {{"missing", GpioChipState::missing},
                   {"busy", GpioChipState::busy},
                   {"denied", GpioChipState::denied}};

const std::array<OptionRule, 21> kRules = {{
    {"absent", false, "", [](std::string_view, Options& o) { return o.absent = true; }},
    {"strict", false, "", [](std::string_view, Options& o) { return o.strict = true; }},
    {"signature", true, "a byte such as 0x01",
     [](std::string_view v, Options& o) {
       uint64_t n = 0;
       if (!parseUnsigned(v, 0xFF, n)) return false;
       o.signature = static_cast<uint8_t>(n);
       return true;
     }},
    {"clock", true, "a clock in MHz above 0",
     [](std::string_view v, Options& o) { return parseDecimal(v, o.clockMhz) && o.clockMhz > 0; }},
    {"desync", true, "a bit count from 0 to 31",
     [](std::string_view v, Options& o) {
       uint64_t n = 0;
       if (!parseUnsigned(v, 31, n)) return false;
       o.desync = static_cast<unsigned>(n);
       return true;
     }},
    {"stuck", true, "ADDR:MASK with an address up to 0x7FFF and a mask up to 0xFF",
     [](std::string_view v, Options& o) {
       const size_t colon = v.find(':');
       uint64_t address = 0;
       uint64_t mask = 0;
       if (colon == std::string_view::npos ||
           !parseUnsigned(v.substr(0, colon), kFlashSize - 1, address) ||
           !parseUnsigned(v.substr(colon + 1), 0xFF, mask)) {
         return false;
       }
       o.stuck.push_back({static_cast<uint16_t>(address), static_cast<uint8_t>(mask)});
       return true;
     }},
    {"noise", true, "a probability from 0 to 1",
     [](std::string_view v, Options& o) {
       return parseDecimal(v, o.noise) && o.noise >= 0.0 && o.noise <= 1.0;
     }},
    {"seed", true, "an unsigned 64-bit number",
     [](std::string_view v, Options& o) {
       return parseUnsigned(v, std::numeric_limits<uint64_t>::max(), o.seed);
     }},
    {"stop", true, "an instruction count",
     [](std::string_view v, Options& o) {
       uint64_t n = 0;
       if (!parseUnsigned(v, std::numeric_limits<uint64_t>::max(), n)) return false;
       o.stopAfter = n;
       return true;
     }},
    {"miso", true, "0 or 1",
     [](std::string_view v, Options& o) {
       if (v != "0" && v != "1") return false;
       o.misoStuck = v == "1";
       return true;
     }},
    {"latency", true, "NS or NS:JITTER_NS, each up to 1000000",
     [](std::string_view v, Options& o) {
       const size_t colon = v.find(':');
       uint64_t latency = 0;
       uint64_t jitter = 0;
       if (!parseUnsigned(v.substr(0, colon), kMaxLatencyNs, latency) ||
           (colon != std::string_view::npos &&
            !parseUnsigned(v.substr(colon + 1), kMaxLatencyNs, jitter))) {
         return false;
       }
       o.latency = {latency, jitter};
       return true;
     }},
    {"plug", true, "a file name",
     [](std::string_view v, Options& o) {
       o.plugFile = v;
       return !v.empty();
     }},
    {"gpio-latency", true, "NS, up to 1000000",
     [](std::string_view v, Options& o) {
       return parseUnsigned(v, kMaxLatencyNs, o.gpioLatencyNs);
     }},
    {"gpio-chip", true, "missing, busy or denied",
     [](std::string_view v, Options& o) {
       for (const auto& entry : kChipStates) {
         if (entry.name != v) continue;
         o.gpioChip = entry.state;
         return true;
       }
       return false;
     }},
    {"gpio-used", true, "LINE:CONSUMER with a line from 0 to 53",
     [](std::string_view v, Options& o) { return parseLineText(v, o.gpioUsed); }},
    {"gpio-name", true, "LINE:NAME with a line from 0 to 53",
     [](std::string_view v, Options& o) { return parseLineText(v, o.gpioNames); }},
    {"usb-round-trip", true, "NS up to 100000000",
     [](std::string_view v, Options& o) {
       return parseUnsigned(v, kMaxRoundTripNs, o.usb.roundTripNs);
     }},
    {"usb-transfer", true, "a byte count from 64 to 65536",
     [](std::string_view v, Options& o) {
       uint64_t n = 0;
       if (!parseUnsigned(v, 65536, n) || n < 64) return false;
       o.usb.transferBytes = static_cast<uint32_t>(n);
       return true;
     }},
    {"usb-unplug", true, "a transfer count",
     [](std::string_view v, Options& o) {
       uint64_t n = 0;
       if (!parseUnsigned(v, std::numeric_limits<uint64_t>::max(), n)) return false;
       o.usb.unplugAfter = n;
       return true;
     }},
    {"usb-held", false, "", [](std::string_view, Options& o) { return o.usb.held = true; }},
    {"usb-no-pull-downs", false, "",
     [](std::string_view, Options& o) { return o.usb.noPullDowns = true; }},
}};

bool applyOption(std::string_view item, Options& options, std::string& error) {
  const size_t equals = item.find('=');
  const std::string_view name = item.substr(0, equals);
  for (const OptionRule& rule : kRules) {
    if (rule.name != name) continue;
    const bool hasValue = equals != std::string_view::npos;
    if (hasValue != rule.takesValue) {
      error = "virtual target option \"" + std::string(item) + "\": " +
              (rule.takesValue ? "needs a value, " + std::string(rule.expected) : "takes no value");
      return false;
    }
    if (!rule.apply(hasValue ? item.substr(equals + 1) : std::string_view(), options)) {
      error = "virtual target option \"" + std::string(item) + "\": the value must be " +
              std::string(rule.expected);
      return false;
    }
    return true;
  }
  std::string known;
  for (const OptionRule& rule : kRules) {
    known += (known.empty() ? "" : ", ") + std::string(rule.name) + (rule.takesValue ? "=" : "");
  }
  error = "unknown virtual target option \"" + std::string(item) + "\" (known: " + known + ")";
  return false;
}

// Hands each comma-separated item of text to take, in order, until one is refused; an
// empty item is refused here.
template <typename Take>
bool forEachItem(std::string_view text, std::string& error, Take take) {
  if (text.empty()) return true;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    const std::string_view item = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (item.empty()) {
      error = "empty item in virtual target options \"" + std::string(text) + "\"";
      return false;
    }
    if (!take(item)) return false;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

constexpr std::string_view kBlanks = " \t\r\n";

}  // namespace

bool parseOptions(std::string_view text, Options& options, std::string& error) {
  options = Options{};
  return forEachItem(text, error,
                     [&](std::string_view item) { return applyOption(item, options, error); });
}

bool parseBoardFaults(std::string_view text, std::vector<StuckBits>& stuck, std::string& error) {
  stuck.clear();
  if (text.find_first_not_of(kBlanks) == std::string_view::npos) return true;
  Options board;
  const auto take = [&](std::string_view item) {
    const size_t first = item.find_first_not_of(kBlanks);
    item = first == std::string_view::npos
               ? std::string_view()
               : item.substr(first, item.find_last_not_of(kBlanks) - first + 1);
    if (item.substr(0, item.find('=')) != "stuck") {
      error = "\"" + std::string(item) + "\": a board's faults are stuck=ADDR:MASK items";
      return false;
    }
    return applyOption(item, board, error);
  };
  // Items one a line, or several on a line between commas; blank lines are passed over.
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(kBlanks) == std::string_view::npos) continue;
    if (!forEachItem(line, error, take)) return false;
  }
  stuck = board.stuck;
  return true;
}

}  // namespace kesto::vtarget
