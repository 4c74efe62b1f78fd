#include "programs/tarnelc/option_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

#include "kesto/kesto.h"

namespace tarnelc {
namespace {

// The library's serial number forms as a list in words: "le, be, ascii or hex".
std::string serialFormatNames() {
  std::string names;
  for (int i = 0; const char* name = kestoSerialFormat(i, nullptr); ++i) {
    if (i > 0) names += kestoSerialFormat(i + 1, nullptr) != nullptr ? ", " : " or ";
    names += name;
  }
  return names;
}

// The serial number form the word names; false for none.
bool readSerialFormat(std::string_view word, int& format) {
  int known = KESTO_SERIAL_NONE;
  for (int i = 0; const char* name = kestoSerialFormat(i, &known); ++i) {
    if (name == word) {
      format = known;
      return true;
    }
  }
  return false;
}

}  // namespace

bool readInteger(std::string_view text, int min, int max, int& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

bool readClock(std::string_view text, float& clockMHz) {
  double value = 0.0;
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (!(value >= KESTO_MIN_CLOCK_MHZ && value <= KESTO_MAX_CLOCK_MHZ)) return false;
  clockMHz = static_cast<float>(value);
  return true;
}

bool readDecimal(std::string_view text, uint64_t max, uint64_t& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value <= max;
}

bool readAddress(std::string_view text, uint32_t max, uint32_t& value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text.front()))) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() && value <= max;
}

std::string readCable(Options& o, std::string_view name, std::string_view value) {
  const std::string given = std::string(name) + " " + std::string(value);
  if (value.empty()) return std::string(name) + " needs a cable";
  if (std::find(o.cables.begin(), o.cables.end(), value) != o.cables.end()) {
    return given + ": the cable is given twice";
  }
  o.cables.emplace_back(value);
  return {};
}

std::string readPorts(Options& o, std::string_view name, std::string_view value) {
  o.portGiven = true;
  o.gangPorts.clear();
  o.allPorts = value == "all";
  if (o.allPorts) return {};
  // The library knows no fourth port: LPT4 could never be found.
  const std::string ports = std::string("1 to ") + std::to_string(KESTO_MAX_PAR_PORTS) +
                            " (LPT1 to LPT" + std::to_string(KESTO_MAX_PAR_PORTS) + ")";
  const std::string given = std::string(name) + " " + std::string(value);
  if (value.find(',') == std::string_view::npos) {
    if (readInteger(value, 1, KESTO_MAX_PAR_PORTS, o.portNumber)) return {};
    return given + ": the port is " + ports;
  }
  const std::string refused = given + ": each port of the list is " + ports;
  for (size_t start = 0; start <= value.size();) {
    const size_t comma = std::min(value.find(',', start), value.size());
    int port = 0;
    if (!readInteger(value.substr(start, comma - start), 1, KESTO_MAX_PAR_PORTS, port)) {
      return refused;
    }
    if (std::find(o.gangPorts.begin(), o.gangPorts.end(), port) != o.gangPorts.end()) {
      return given + ": LPT" + std::to_string(port) + " is given twice";
    }
    o.gangPorts.push_back(port);
    start = comma + 1;
  }
  return {};
}

std::string readSerial(Options& options, std::string_view name, std::string_view value) {
  const std::string refused = std::string(name) + " " + std::string(value) +
                              ": the serial number is ADDR:LEN:FMT, FMT " + serialFormatNames();
  const size_t first = value.find(':');
  const size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
  if (second == std::string_view::npos) return refused;
  SerialSpec& serial = options.serial;
  const std::string_view format = value.substr(second + 1);
  int known = KESTO_SERIAL_NONE;
  if (!readSerialFormat(format, known) ||
      !readAddress(value.substr(0, first), UINT32_MAX, serial.address) ||
      !readAddress(value.substr(first + 1, second - first - 1), UINT32_MAX, serial.length)) {
    return refused;
  }
  serial.format = known;
  return {};
}

std::string readServe(Options& options, std::string_view name, std::string_view value) {
  const std::string refused = std::string(name) + " " + std::string(value) +
                              ": the page's address is [ADDR:]PORT, PORT 0 to 65535";
  const size_t colon = value.rfind(':');
  std::string_view address;
  if (colon != std::string_view::npos) {
    address = value.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
      address = address.substr(1, address.size() - 2);
    } else if (address.find(':') != std::string_view::npos) {
      return refused;  // an IPv6 address goes in brackets
    }
    if (address.empty()) return refused;
  }
  if (!readInteger(value.substr(colon == std::string_view::npos ? 0 : colon + 1), 0, 65535,
                   options.servePort)) {
    return refused;
  }
  options.serve = true;
  options.serveAddress = address.empty() ? kDefaultServeAddress : std::string(address);
  return {};
}

bool readFormat(std::string_view value, int& format) {
  for (int i = 0; const KestoImageFormat* known = kestoImageFormat(i); ++i) {
    if (known->name == value) {
      format = known->format;
      return true;
    }
  }
  return false;
}

const char* formatName(int format) {
  for (int i = 0; const KestoImageFormat* known = kestoImageFormat(i); ++i) {
    if (known->format == format) return known->name;
  }
  return "";
}

std::string formatNames() {
  std::string names;
  for (int i = 0; const KestoImageFormat* format = kestoImageFormat(i); ++i) {
    if (i > 0) names += kestoImageFormat(i + 1) != nullptr ? ", " : " or ";
    names += format->name;
  }
  return names;
}

std::string formatHelp() {
  std::string names, extensions;
  for (int i = 0; const KestoImageFormat* format = kestoImageFormat(i); ++i) {
    const char* joint = i == 0 ? "" : kestoImageFormat(i + 1) != nullptr ? ", " : " or ";
    names += joint + std::string(format->name) + " (" + format->title + ")";
    extensions += (i == 0 ? "" : "; ") + std::string(format->extensions);
  }
  return "The file's format: " + names + "; else found from its name (" + extensions +
         ") or, for -p and -v, from its first bytes (Intel HEX or S-record text); a file is "
         "raw binary only when named so or given so. A read writes Intel HEX when the name "
         "tells nothing.";
}

std::string portWords() {
  std::string words;
  for (int port = 1; port <= KESTO_MAX_PAR_PORTS; ++port) words += std::to_string(port) + " ";
  return words + "all";
}

std::string formatWords() {
  std::string words;
  for (int i = 0; const KestoImageFormat* format = kestoImageFormat(i); ++i) {
    words += (i == 0 ? "" : " ") + std::string(format->name);
  }
  return words;
}

}  // namespace tarnelc
