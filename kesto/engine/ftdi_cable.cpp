#include "kesto/engine/ftdi_cable.h"

#include <array>
#include <charconv>
#include <vector>

#include "kesto/engine/cable_choice.h"
#include "platform/ascii_case.h"

namespace kesto::engine {
namespace {

constexpr const char* kForm =
    "ftdi cable: the form is ftdi[:VID:PID][:serial=S][:interface=A|B|C|D]"
    "[:SCK=N,MOSI=N,MISO=N,RESET=N]";
constexpr const char* kRoles[] = {"SCK", "MOSI", "MISO", "RESET"};

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Four hexadecimal digits, with or without 0x.
bool parseId(std::string_view text, int& id) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), id, 16);
  return !text.empty() && text.size() <= 4 && failed == std::errc() &&
         end == text.data() + text.size();
}

// An ADBUS pin: 0 to 7, or AD0 to AD7.
bool parsePin(std::string_view text, uint8_t& pin) {
  if (text.size() == 3 && platform::equalsIgnoringAsciiCase(text.substr(0, 2), "AD")) {
    text.remove_prefix(2);
  }
  if (text.size() != 1 || text[0] < '0' || text[0] > '7') return false;
  pin = static_cast<uint8_t>(text[0] - '0');
  return true;
}

// ROLE=PIN items, comma-separated, each role once, no pin twice.
bool parsePins(std::string_view text, FtdiCable& cable, std::string& error) {
  std::array<uint8_t*, 4> slots = {&cable.sckPin, &cable.mosiPin, &cable.misoPin,
                                   &cable.resetPin};
  bool given[4] = {};
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    const std::string_view item =
        text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    const size_t equals = item.find('=');
    size_t role = std::size(kRoles);
    for (size_t r = 0; r < std::size(kRoles) && equals != std::string_view::npos; ++r) {
      if (platform::equalsIgnoringAsciiCase(item.substr(0, equals), kRoles[r])) role = r;
    }
    uint8_t pin = 0;
    if (role == std::size(kRoles) || !parsePin(item.substr(equals + 1), pin)) {
      error = "ftdi cable: " + quoted(item) +
              " is not ROLE=PIN (SCK, MOSI, MISO, RESET, each an ADBUS pin 0 to 7)";
      return false;
    }
    if (given[role]) {
      error = std::string("ftdi cable: ") + kRoles[role] + " is given twice";
      return false;
    }
    given[role] = true;
    *slots[role] = pin;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  for (size_t a = 0; a < slots.size(); ++a) {
    for (size_t b = a + 1; b < slots.size(); ++b) {
      if (*slots[a] != *slots[b]) continue;
      error = "ftdi cable: AD" + std::to_string(*slots[a]) + " is named for both " + kRoles[a] +
              " and " + kRoles[b];
      return false;
    }
  }
  return true;
}

}  // namespace

bool parseFtdiCable(std::string_view rest, FtdiCable& cable, std::string& error) {
  const std::vector<std::string_view> fields = cableFields(rest);
  cable = FtdiCable{};
  bool ids = false;
  bool serial = false;
  bool interface = false;
  bool pins = false;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    const auto once = [&](bool& seen) {
      if (!seen) return seen = true;
      error = kForm;
      return false;
    };
    if (field.starts_with("serial=")) {
      if (!once(serial)) return false;
      cable.serial = field.substr(7);
      if (cable.serial.empty()) {
        error = "ftdi cable: serial= names no serial number";
        return false;
      }
    } else if (field.starts_with("interface=")) {
      if (!once(interface)) return false;
      const std::string_view letter = field.substr(10);
      if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'D') {
        error = "ftdi cable: the interface is A, B, C or D, not " + quoted(letter);
        return false;
      }
      cable.interface = letter[0];
    } else if (field.find('=') != std::string_view::npos) {
      if (!once(pins) || !parsePins(field, cable, error)) return false;
    } else if (!ids && i + 1 < fields.size() && parseId(field, cable.vendor) &&
               parseId(fields[i + 1], cable.product)) {
      ids = true;
      ++i;
    } else {
      error = kForm;
      return false;
    }
  }
  return true;
}

}  // namespace kesto::engine
