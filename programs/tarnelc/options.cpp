#include "programs/tarnelc/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "kesto/kesto.h"

namespace tarnelc {
namespace {

// Whole decimal integers only: a script's typing error must not turn into a value.
bool readInteger(std::string_view text, int min, int max, int& value) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

// A decimal fraction with '.' and an optional exponent, whatever the locale.
bool readClock(std::string_view text, float& clockMHz) {
  double value = 0.0;
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (!(value >= KESTO_MIN_CLOCK_MHZ && value <= KESTO_MAX_CLOCK_MHZ)) return false;
  clockMHz = static_cast<float>(value);
  return true;
}

using Effect = std::string (*)(Options&, std::string_view value);

struct OptionEffect {
  char letter;
  bool takesValue;
  Effect effect;
};

std::string select(Options& o, Action action) {
  o.action = action;
  return {};
}

// -l: one port, a list of ports to run on at once ("1,2,3"), or "all".
std::string readPorts(Options& o, std::string_view value) {
  o.portGiven = true;
  o.gangPorts.clear();
  o.allPorts = value == "all";
  if (o.allPorts) return {};
  // The library knows no fourth port: LPT4 could never be found.
  const std::string ports = std::string("1 to ") + std::to_string(KESTO_MAX_PAR_PORTS) +
                            " (LPT1 to LPT" + std::to_string(KESTO_MAX_PAR_PORTS) + ")";
  if (value.find(',') == std::string_view::npos) {
    if (readInteger(value, 1, KESTO_MAX_PAR_PORTS, o.portNumber)) return {};
    return "-l " + std::string(value) + ": the port is " + ports;
  }
  const std::string refused = "-l " + std::string(value) + ": each port of the list is " + ports;
  for (size_t start = 0; start <= value.size();) {
    const size_t comma = std::min(value.find(',', start), value.size());
    int port = 0;
    if (!readInteger(value.substr(start, comma - start), 1, KESTO_MAX_PAR_PORTS, port)) {
      return refused;
    }
    if (std::find(o.gangPorts.begin(), o.gangPorts.end(), port) != o.gangPorts.end()) {
      return "-l " + std::string(value) + ": LPT" + std::to_string(port) + " is given twice";
    }
    o.gangPorts.push_back(port);
    start = comma + 1;
  }
  return {};
}

// Later options override earlier ones where they set the same thing, as in tarnel.
constexpr OptionEffect kOptionEffects[] = {
    {'p', false, [](Options& o, std::string_view) { return select(o, Action::kProgram); }},
    {'v', false, [](Options& o, std::string_view) { return select(o, Action::kVerify); }},
    {'r', false, [](Options& o, std::string_view) { return select(o, Action::kRead); }},
    {'t', false, [](Options& o, std::string_view) { return select(o, Action::kFlashTest); }},
    {'i', false, [](Options& o, std::string_view) { return select(o, Action::kDeviceInfo); }},
    {'L', false, [](Options& o, std::string_view) { return select(o, Action::kListPorts); }},
    {'D', false, [](Options& o, std::string_view) { return select(o, Action::kDoctor); }},
    {'P', true,
     [](Options& o, std::string_view value) {
       if (value.empty()) return std::string("-P needs a device file or a base address");
       o.portSpec = value;
       return std::string();
     }},
    {'s', false,
     [](Options&, std::string_view) {
       return std::string(
           "-s has no meaning here: it leaves only port and clock to the dialog's user");
     }},
    {'R', false,
     [](Options& o, std::string_view) {
       o.lockFlags |= KESTO_LOCK_READ;
       o.lockGiven = true;
       return std::string();
     }},
    {'W', true,
     [](Options& o, std::string_view value) {
       int n = 0;
       if (!readInteger(value, 0, 15, n)) {
         return "-W " + std::string(value) +
                ": the value is 0 to 15 (size 1 to 7, plus 8 for the boot block)";
       }
       o.lockFlags |= n << KESTO_LOCK_WRITE_SIZE_SHIFT;
       o.lockGiven = true;
       return std::string();
     }},
    {'l', true, readPorts},
    {'c', true,
     [](Options& o, std::string_view value) {
       if (!readClock(value, o.clockMHz)) {
         char range[48];
         std::snprintf(range, sizeof range, ": the device clock is %g to %g MHz",
                       static_cast<double>(KESTO_MIN_CLOCK_MHZ),
                       static_cast<double>(KESTO_MAX_CLOCK_MHZ));
         return "-c " + std::string(value) + range;
       }
       return std::string();
     }},
    {'n', true,
     [](Options& o, std::string_view value) {
       if (!readInteger(value, 0, kMaxRandomPasses, o.randomPasses)) {
         return "-n " + std::string(value) + ": the random passes are 0 to " +
                std::to_string(kMaxRandomPasses);
       }
       o.passesGiven = true;
       return std::string();
     }},
    {'y', false,
     [](Options& o, std::string_view) {
       o.yes = true;
       return std::string();
     }},
    {'q', false,
     [](Options& o, std::string_view) {
       o.quiet = true;
       return std::string();
     }},
    {'F', false,
     [](Options& o, std::string_view) {
       o.force = true;
       return std::string();
     }},
};

const OptionEffect* findOption(char letter) {
  for (const OptionEffect& entry : kOptionEffects) {
    if (entry.letter == letter) return &entry;
  }
  return nullptr;
}

bool needsHexFile(Action action) {
  return action == Action::kProgram || action == Action::kVerify || action == Action::kRead;
}

// What the options ask for together that cannot be done; empty when they fit.
std::string checkCombination(const Options& o) {
  if (o.action == Action::kNone) {
    return "no action given: -p, -v, -r, -t, -i, -L, --doctor or --pinout";
  }
  if (needsHexFile(o.action) && !o.hexFileGiven) return "this action needs a HEX file";
  if (!needsHexFile(o.action) && o.hexFileGiven) return "this action takes no HEX file";
  if (o.hexFileGiven && o.hexFile.empty()) return "the HEX file name is empty";
  if (o.lockGiven && o.action != Action::kProgram) return "-R and -W go with -p only";
  if (o.passesGiven && o.action != Action::kFlashTest) return "-n goes with -t only";
  if (!o.portSpec.empty() && (o.portGiven || o.onSeveralPorts())) {
    return "-P and -l both name the port: give one";
  }
  if (o.onSeveralPorts() && (o.action == Action::kDoctor || o.action == Action::kPinout)) {
    return "the doctor checks one port: give -l one port";
  }
  if (o.onSeveralPorts() && o.action == Action::kRead) {
    return "-r reads one device into one HEX file: give -l one port";
  }
  return {};
}

CommandLine failure(std::string error) {
  CommandLine line;
  line.kind = CommandLine::Kind::kError;
  line.error = std::move(error);
  return line;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  Options& o = line.options;
  size_t index = 0;
  while (index < arguments.size()) {
    const std::string& argument = arguments[index];
    if (argument == "--help") {
      line.kind = CommandLine::Kind::kHelp;
      return line;
    }
    if (argument == "--version") {
      line.kind = CommandLine::Kind::kVersion;
      return line;
    }
    if (argument == "--doctor" || argument == "--pinout") {
      select(o, argument == "--doctor" ? Action::kDoctor : Action::kPinout);
      ++index;
      continue;
    }
    if (argument == "--force") {
      o.force = true;
      ++index;
      continue;
    }
    if (argument == "-" || argument == "--") {  // the end of the options: a file may follow
      ++index;
      break;
    }
    if (argument.size() < 2 || argument[0] != '-') break;
    ++index;
    for (size_t at = 1; at < argument.size(); ++at) {
      const char letter = argument[at];
      if (letter == 'h') {
        line.kind = CommandLine::Kind::kHelp;
        return line;
      }
      const OptionEffect* option = findOption(letter);
      if (option == nullptr) return failure(std::string("unknown option -") + letter);
      std::string_view value;
      if (option->takesValue) {
        if (at + 1 < argument.size()) {
          value = std::string_view(argument).substr(at + 1);
        } else if (index < arguments.size()) {
          value = arguments[index++];
        } else {
          return failure(std::string("-") + letter + " needs a value");
        }
      }
      if (std::string error = option->effect(o, value); !error.empty()) return failure(error);
      if (option->takesValue) break;
    }
  }
  if (index < arguments.size()) {
    o.hexFile = arguments[index++];
    o.hexFileGiven = true;
  }
  if (index < arguments.size()) {
    return failure("unexpected argument after the HEX file: " + arguments[index]);
  }
  if (std::string error = checkCombination(o); !error.empty()) return failure(error);
  return line;
}

}  // namespace tarnelc
