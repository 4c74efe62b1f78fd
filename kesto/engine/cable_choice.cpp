#include "kesto/engine/cable_choice.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "kesto/engine/gpio_wiring.h"
#include "kesto/kesto.h"
#include "platform/ascii_case.h"

namespace kesto::engine {
namespace {

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The role an assignment's left side names, case aside; -1 for none.
int roleNamed(std::string_view name) {
  for (size_t r = 0; r < kGpioRoles; ++r) {
    if (platform::equalsIgnoringAsciiCase(name, kGpioRoleNames[r])) return static_cast<int>(r);
  }
  return -1;
}

std::string roleList() {
  std::string list;
  for (const char* name : kGpioRoleNames) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

// ROLE=LINE items, comma-separated, each role at most once.
bool parseAssignments(std::string_view text, GpioLineChoice& pins, std::string& error) {
  bool given[kGpioRoles] = {};
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view item =
        text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos || equals + 1 == item.size()) {
      error = "gpio cable: " + quoted(item) + " is not ROLE=LINE (" + roleList() +
              ", each a line's offset or name)";
      return false;
    }
    const int role = roleNamed(item.substr(0, equals));
    if (role < 0) {
      error = "gpio cable: " + quoted(item.substr(0, equals)) + " is none of its lines (" +
              roleList() + ")";
      return false;
    }
    if (given[role]) {
      error = std::string("gpio cable: ") + kGpioRoleNames[role] + " is given twice";
      return false;
    }
    given[role] = true;
    pins.lines[static_cast<size_t>(role)] = item.substr(equals + 1);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The same text for two roles is one line twice, whatever it turns out to be.
  for (size_t a = 0; a < kGpioRoles; ++a) {
    for (size_t b = a + 1; b < kGpioRoles; ++b) {
      if (pins.lines[a] != pins.lines[b]) continue;
      error = "gpio cable: line " + pins.lines[a] + " is named for both " + kGpioRoleNames[a] +
              " and " + kGpioRoleNames[b];
      return false;
    }
  }
  return true;
}

}  // namespace

// The wiring's signal lines come in the roles' order.
constexpr bool wiringInRoleOrder() {
  for (size_t r = 0; r < kGpioRoles; ++r) {
    if (std::string_view(kGpioCableLines[r].signal) != kGpioRoleNames[r]) return false;
  }
  return true;
}
static_assert(wiringInRoleOrder());

std::array<std::string, kGpioRoles> defaultGpioLines() {
  std::array<std::string, kGpioRoles> lines;
  for (size_t r = 0; r < kGpioRoles; ++r) lines[r] = std::to_string(kGpioCableLines[r].bcm);
  return lines;
}

bool parseLptCable(std::string_view rest, CableChoice& choice, std::string& error) {
  if (rest.empty()) return true;
  const std::string_view number = rest.substr(1);
  int port = 0;
  const auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), port);
  if (failed != std::errc() || end != number.data() + number.size() || port < 1 ||
      port > KESTO_MAX_PAR_PORTS) {
    error = "lpt cable: " + quoted(number) + " is no port number from 1 to " +
            std::to_string(KESTO_MAX_PAR_PORTS);
    return false;
  }
  choice.port = port;
  return true;
}

std::vector<std::string_view> cableFields(std::string_view rest) {
  std::vector<std::string_view> fields;
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the ':'
    const size_t colon = rest.find(':');
    fields.push_back(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
  }
  return fields;
}

bool parseGpioCable(std::string_view rest, CableChoice& choice, std::string& error) {
  const std::vector<std::string_view> fields = cableFields(rest);
  const auto assigns = [](std::string_view f) { return f.find('=') != std::string_view::npos; };
  // [CHIP] then [LINES]: a chip's name holds no '=', the lines always do.
  const bool shaped =
      fields.size() <= 2 &&
      std::none_of(fields.begin(), fields.end(), [](std::string_view f) { return f.empty(); }) &&
      (fields.size() < 2 || (!assigns(fields[0]) && assigns(fields[1])));
  if (!shaped) {
    error = "gpio cable: the form is gpio[:CHIP][:SCK=N,MOSI=N,MISO=N,RESET=N]";
    return false;
  }
  GpioLineChoice pins;
  for (const std::string_view field : fields) {
    if (!assigns(field)) {
      pins.chip = field;
    } else if (!parseAssignments(field, pins, error)) {
      return false;
    }
  }
  choice.gpio = std::move(pins);
  return true;
}

}  // namespace kesto::engine
