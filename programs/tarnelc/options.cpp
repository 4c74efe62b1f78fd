/*
 * Turns the words of the command line into a CommandLine: settings to run with, a request for help
 * or version, or an error text. One table, kOptionEffects, drives it: the option lists for
 * getopt_long are derived from it, and the code getopt_long gives back leads to the entry whose
 * effect writes into the options. Words are taken in order and the first one refused ends the
 * parse; only after the last word does checkCombination judge how the settings fit together.
 * getopt_long keeps its place in global variables, so two parses must not run at the same time.
 */
#include "programs/tarnelc/options.h"

#include <getopt.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "kesto/kesto.h"

namespace tarnelc {
namespace {

// Whole decimal integers only: a script's typing error must not turn into a value.
bool readInteger(std::string_view text, int min, int max, int& value) {
  // from_chars would accept a minus sign, so "-0" would pass as 0 without this test. A blank or a
  // plus sign in front is refused here as well.
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // All the text must be used up: "2x" reads as 2 but stops at the x and is refused. An
  // out-of-range number, such as 16 for a limit of 15, has already been written to value, so
  // callers must not use value after false.
  return error == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

// A decimal fraction with '.' and an optional exponent, whatever the locale.
bool readClock(std::string_view text, float& clockMHz) {
  double value = 0.0;
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // Written as a negated range test because from_chars reads "nan" as a number: both comparisons
  // with it are false, so the negation refuses it.
  if (!(value >= KESTO_MIN_CLOCK_MHZ && value <= KESTO_MAX_CLOCK_MHZ)) return false;
  clockMHz = static_cast<float>(value);
  return true;
}

// What an option does to the command line; name is the option as it was given ("-l" or
// "--port"), for the messages. Returns what is wrong with it, empty when it is taken.
using Effect = std::string (*)(CommandLine&, std::string_view name, std::string_view value);

// One option: its long name (null for a letter alone), its letter (0 for a long name
// alone), whether a value follows, and its effect.
struct OptionEffect {
  const char* name;
  char letter;
  bool takesValue;
  Effect effect;
};

// The last action given wins: -p -v verifies, with no complaint about two actions.
std::string select(CommandLine& line, Action action) {
  line.options.action = action;
  return {};
}

std::string end(CommandLine& line, CommandLine::Kind kind) {
  line.kind = kind;
  return {};
}

// -l: one port, a list of ports to run on at once ("1,2,3"), or "all".
std::string readPorts(CommandLine& line, std::string_view name, std::string_view value) {
  Options& o = line.options;
  o.portGiven = true;
  // A later -l replaces an earlier one whole: after -l 1,2 -l 3 the list is empty and portNumber
  // is 3.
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
  // Running while start equals the size catches a comma at the end: for "1," the second round
  // starts at 2, finds an empty item and refuses it. For "1,3" the second round takes the size, 3,
  // as its comma, start becomes 4 and the loop ends.
  for (size_t start = 0; start <= value.size();) {
    const size_t comma = std::min(value.find(',', start), value.size());
    int port = 0;
    if (!readInteger(value.substr(start, comma - start), 1, KESTO_MAX_PAR_PORTS, port)) {
      return refused;
    }
    // The listed ports run at the same time, so a port given twice would have two runs on it at
    // once.
    if (std::find(o.gangPorts.begin(), o.gangPorts.end(), port) != o.gangPorts.end()) {
      return given + ": LPT" + std::to_string(port) + " is given twice";
    }
    o.gangPorts.push_back(port);
    start = comma + 1;
  }
  return {};
}

// An address as C writes it: decimal, or hexadecimal after 0x.
bool readAddress(std::string_view text, uint32_t max, uint32_t& value) {
  // A leading zero does not mean octal: "010" is 10 and "0x10" is 16.
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  // Tests for a hexadecimal digit in both bases; "1F" without 0x gets past this but stops at the F
  // below and is refused there. The cast is needed because isxdigit is undefined for negative char
  // values.
  if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text.front()))) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() && value <= max;
}

// Read in both directions: --format looks up the number by name, formatName the name by number.
// KESTO_FORMAT_AUTO has no row, so it cannot be asked for by name.
constexpr struct {
  std::string_view name;
  int format;
} kFormats[] = {{"hex", KESTO_FORMAT_HEX}, {"bin", KESTO_FORMAT_BIN}, {"srec", KESTO_FORMAT_SREC}};

constexpr struct {
  std::string_view name;
  int format;
} kSerialFormats[] = {{"le", KESTO_SERIAL_LE},
                      {"be", KESTO_SERIAL_BE},
                      {"ascii", KESTO_SERIAL_ASCII},
                      {"hex", KESTO_SERIAL_HEX}};

// --serial ADDR:LEN:FMT; the library tells whether the place fits the flash and the form.
std::string readSerial(CommandLine& line, std::string_view name, std::string_view value) {
  const std::string refused = std::string(name) + " " + std::string(value) +
                              ": the serial number is ADDR:LEN:FMT, FMT le, be, ascii or hex";
  const size_t first = value.find(':');
  // For "0x7F0:4:le" first is 5 and second is 7, which gives address 0x7F0, length 4 and format
  // le. A third colon would fall into the format and match no name.
  const size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
  if (second == std::string_view::npos) return refused;
  SerialSpec& serial = line.options.serial;
  const std::string_view format = value.substr(second + 1);
  const auto known = std::find_if(std::begin(kSerialFormats), std::end(kSerialFormats),
                                  [&](const auto& entry) { return entry.name == format; });
  if (known == std::end(kSerialFormats) ||
      !readAddress(value.substr(0, first), UINT32_MAX, serial.address) ||
      !readAddress(value.substr(first + 1, second - first - 1), UINT32_MAX, serial.length)) {
    return refused;
  }
  serial.format = known->format;
  return {};
}

// Every option, in the order of the help. Later options override earlier ones where they
// set the same thing, as in tarnel. A new option is one more line here.
constexpr OptionEffect kOptionEffects[] = {
    {"program", 'p', false,
     [](CommandLine& l, std::string_view, std::string_view) {
       return select(l, Action::kProgram);
     }},
    {"erase", 'e', false,
     [](CommandLine& l, std::string_view, std::string_view) { return select(l, Action::kErase); }},
    {"verify", 'v', false,
     [](CommandLine& l, std::string_view, std::string_view) { return select(l, Action::kVerify); }},
    {"read", 'r', false,
     [](CommandLine& l, std::string_view, std::string_view) { return select(l, Action::kRead); }},
    {"test", 't', false,
     [](CommandLine& l, std::string_view, std::string_view) {
       return select(l, Action::kFlashTest);
     }},
    {"passes", 'n', true,
     [](CommandLine& l, std::string_view name, std::string_view value) {
       if (!readInteger(value, 0, kMaxRandomPasses, l.options.randomPasses)) {
         return std::string(name) + " " + std::string(value) + ": the random passes are 0 to " +
                std::to_string(kMaxRandomPasses);
       }
       // Needed because -n 16 gives the same number as the default; checkCombination could not
       // otherwise refuse -n without -t.
       l.options.passesGiven = true;
       return std::string();
     }},
    {"info", 'i', false,
     [](CommandLine& l, std::string_view, std::string_view) {
       return select(l, Action::kDeviceInfo);
     }},
    {"list-ports", 'L', false,
     [](CommandLine& l, std::string_view, std::string_view) {
       return select(l, Action::kListPorts);
     }},
    {"port", 'l', true, readPorts},
    {nullptr, 'P', true,
     [](CommandLine& l, std::string_view, std::string_view value) {
       // An empty portSpec means that -P was not given, both to checkCombination and to main, so
       // an empty value cannot be let in.
       if (value.empty()) return std::string("-P needs a device file or a base address");
       l.options.portSpec = value;
       return std::string();
     }},
    {"doctor", 'D', false,
     [](CommandLine& l, std::string_view, std::string_view) { return select(l, Action::kDoctor); }},
    {"pinout", 0, false,
     [](CommandLine& l, std::string_view, std::string_view) { return select(l, Action::kPinout); }},
    {"clock", 'c', true,
     [](CommandLine& l, std::string_view name, std::string_view value) {
       if (!readClock(value, l.options.clockMHz)) {
         char range[48];
         std::snprintf(range, sizeof range, ": the device clock is %g to %g MHz",
                       static_cast<double>(KESTO_MIN_CLOCK_MHZ),
                       static_cast<double>(KESTO_MAX_CLOCK_MHZ));
         return std::string(name) + " " + std::string(value) + range;
       }
       return std::string();
     }},
    {"write-protect", 'W', true,
     [](CommandLine& l, std::string_view name, std::string_view value) {
       int n = 0;
       if (!readInteger(value, 0, 15, n)) {
         return std::string(name) + " " + std::string(value) +
                ": the value is 0 to 15 (size 1 to 7, plus 8 for the boot block)";
       }
       // The value holds size and boot block in four bits: 9 is size 1 plus 8. OR-ing it in keeps
       // the read lock that an earlier -R has set.
       l.options.lockFlags |= n << KESTO_LOCK_WRITE_SIZE_SHIFT;
       // Set for -W 0 too, so that it is refused with an action that sets no lock bits, though it
       // adds no flag.
       l.options.lockGiven = true;
       return std::string();
     }},
    {"read-protect", 'R', false,
     [](CommandLine& l, std::string_view, std::string_view) {
       l.options.lockFlags |= KESTO_LOCK_READ;
       l.options.lockGiven = true;
       return std::string();
     }},
    {"format", 0, true,
     [](CommandLine& l, std::string_view name, std::string_view value) {
       for (const auto& entry : kFormats) {
         if (entry.name == value) {
           l.options.format = entry.format;
           return std::string();
         }
       }
       return std::string(name) + " " + std::string(value) + ": the format is hex, bin or srec";
     }},
    {"offset", 0, true,
     [](CommandLine& l, std::string_view name, std::string_view value) {
       if (!readAddress(value, KESTO_FLASH_SIZE - 1, l.options.offset)) {
         char range[64];
         std::snprintf(range, sizeof range, ": the address is 0 to 0x%X", KESTO_FLASH_SIZE - 1);
         return std::string(name) + " " + std::string(value) + range;
       }
       l.options.offsetGiven = true;
       return std::string();
     }},
    {"trim", 0, false,
     [](CommandLine& l, std::string_view, std::string_view) {
       l.options.trim = true;
       return std::string();
     }},
    {"log", 0, true,
     [](CommandLine& l, std::string_view name, std::string_view value) {
       // An empty name would count as no log at all in openLog and checkCombination, and the run
       // would go unrecorded.
       if (value.empty()) return std::string(name) + " needs a file name";
       l.options.logFile = value;
       return std::string();
     }},
    {"serial", 0, true, readSerial},
    {"serial-file", 0, true,
     [](CommandLine& l, std::string_view name, std::string_view value) {
       if (value.empty()) return std::string(name) + " needs a file name";
       l.options.serialFile = value;
       return std::string();
     }},
    {"loop", 0, false,
     [](CommandLine& l, std::string_view, std::string_view) {
       l.options.loop = true;
       return std::string();
     }},
    {"yes", 'y', false,
     [](CommandLine& l, std::string_view, std::string_view) {
       l.options.yes = true;
       return std::string();
     }},
    {"quiet", 'q', false,
     [](CommandLine& l, std::string_view, std::string_view) {
       l.options.quiet = true;
       return std::string();
     }},
    {"force", 'F', false,
     [](CommandLine& l, std::string_view, std::string_view) {
       l.options.force = true;
       return std::string();
     }},
    {nullptr, 's', false,
     [](CommandLine&, std::string_view, std::string_view) {
       // Listed only to be refused with a reason; without this entry -s would be reported as an
       // unknown option.
       return std::string(
           "-s has no meaning here: it leaves only port and clock to the dialog's user");
     }},
    {"help", 'h', false,
     [](CommandLine& l, std::string_view, std::string_view) {
       return end(l, CommandLine::Kind::kHelp);
     }},
    {"version", 0, false,
     [](CommandLine& l, std::string_view, std::string_view) {
       return end(l, CommandLine::Kind::kVersion);
     }},
};

constexpr int kFirstLongOnlyCode = 256;  // above every letter

// The code getopt_long returns for the option: its letter, else a number of its own.
int codeOf(const OptionEffect& entry) {
  // The subtraction gives the entry's index, so entry must refer to the element in the table and
  // not to a copy. "pinout", at index 11, gets 256 + 11 = 267, clear of the letters and of the
  // '?', ':' and 1 that getopt_long returns for other cases.
  return entry.letter != 0 ? entry.letter
                           : kFirstLongOnlyCode + static_cast<int>(&entry - kOptionEffects);
}

const OptionEffect* findOption(int code) {
  for (const OptionEffect& entry : kOptionEffects) {
    if (codeOf(entry) == code) return &entry;
  }
  // refusal depends on this null: getopt_long leaves 0 in optopt for an unknown or ambiguous long
  // name, and codeOf gives no entry the code 0.
  return nullptr;
}

// The options for getopt_long: "-" first returns the file as it comes, wherever it stands,
// and ":" tells a missing value from an unknown option.
std::string shortOptions() {
  std::string letters = "-:";
  for (const OptionEffect& entry : kOptionEffects) {
    if (entry.letter == 0) continue;
    letters += entry.letter;
    if (entry.takesValue) letters += ':';
  }
  return letters;
}

std::vector<option> longOptions() {
  std::vector<option> options;
  for (const OptionEffect& entry : kOptionEffects) {
    if (entry.name == nullptr) continue;
    options.push_back(
        {entry.name, entry.takesValue ? required_argument : no_argument, nullptr, codeOf(entry)});
  }
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// The long option of a word "--name" or "--name=value", as far as its name goes.
std::string_view longName(std::string_view word) {
  // The word must start with "--", which is cut off: in "--port=2" the '=' is at 6, so 4
  // characters from 2 on give "port".
  return word.substr(
      2, word.find('=') == std::string_view::npos ? std::string_view::npos : word.find('=') - 2);
}

// Why getopt_long refused the word: an unknown letter, an unknown or ambiguous long name,
// or a value given to a long option that takes none (getopt_long then names its code).
std::string refusal(std::string_view word, int code) {
  if (word.rfind("--", 0) != 0) return std::string("unknown option -") + static_cast<char>(code);
  // Here the code is that of a known option, as for "--trim=3". Its name is not null, because the
  // option was reached by its long name.
  if (const OptionEffect* known = findOption(code); known != nullptr) {
    return std::string("--") + known->name + " takes no value";
  }
  const std::string_view name = longName(word);
  std::string matches;
  int count = 0;
  for (const OptionEffect& entry : kOptionEffects) {
    // Collects the long names that begin with what was typed, the rule getopt_long uses for
    // shortened names: "--ver" fits verify and version, so both are shown as ambiguous.
    if (entry.name == nullptr || std::string_view(entry.name).rfind(name, 0) != 0) continue;
    matches += (count++ == 0 ? "--" : ", --") + std::string(entry.name);
  }
  if (count > 1) return "ambiguous option --" + std::string(name) + " (" + matches + ")";
  return "unknown option --" + std::string(name);
}

// The missing value's option as the word named it.
std::string withoutValue(std::string_view word, int letter) {
  if (word.rfind("--", 0) == 0) return "--" + std::string(longName(word));
  return std::string("-") + static_cast<char>(letter);
}

bool needsHexFile(Action action) {
  return action == Action::kProgram || action == Action::kVerify || action == Action::kRead;
}

// What the options ask for together that cannot be done; empty when they fit.
std::string checkCombination(const Options& o) {
  if (o.action == Action::kNone) {
    return "no action given: -p, -e, -v, -r, -t, -i, -L, --doctor or --pinout";
  }
  if (needsHexFile(o.action) && !o.hexFileGiven) return "this action needs a HEX file";
  if (!needsHexFile(o.action) && o.hexFileGiven) return "this action takes no HEX file";
  if (o.hexFileGiven && o.hexFile.empty()) return "the HEX file name is empty";
  if (o.lockGiven && !setsLockBits(o.action)) return "-R and -W go with -p or -e only";
  if (o.passesGiven && o.action != Action::kFlashTest) return "-n goes with -t only";
  if (!o.portSpec.empty() && (o.portGiven || o.onSeveralPorts())) {
    return "-P and -l both name the port: give one";
  }
  if (o.onSeveralPorts() && (o.action == Action::kDoctor || o.action == Action::kPinout)) {
    return "the doctor checks one port: give -l one port";
  }
  if (o.format != KESTO_FORMAT_AUTO && !needsHexFile(o.action)) {
    return "--format goes with -p, -v and -r only";
  }
  if (o.offsetGiven && !needsHexFile(o.action)) return "--offset goes with -p, -v and -r only";
  if (o.trim && o.action != Action::kRead) return "--trim goes with -r only";
  // With KESTO_FORMAT_AUTO the offset is let through, because the file's format is not settled yet
  // at this point.
  if (o.offsetGiven && o.format != KESTO_FORMAT_AUTO && o.format != KESTO_FORMAT_BIN) {
    return "--offset places binary files only";
  }
  if (!o.logFile.empty() && (o.action == Action::kListPorts || o.action == Action::kDoctor ||
                             o.action == Action::kPinout)) {
    return "--log records runs on a device: -p, -e, -v, -r, -t or -i";
  }
  if (o.serial.format != KESTO_SERIAL_NONE && o.serialFile.empty()) {
    return "--serial needs --serial-file, which hands out the numbers";
  }
  if (!o.serialFile.empty() && o.serial.format == KESTO_SERIAL_NONE) {
    return "--serial-file goes with --serial";
  }
  if (o.serial.format != KESTO_SERIAL_NONE && o.action != Action::kProgram) {
    return "--serial goes with -p only";
  }
  if (o.loop && !loops(o.action)) {
    return "--loop runs -p, -e, -v, -t or -i board after board (-r reads one device into one "
           "file)";
  }
  if (o.onSeveralPorts() && o.action == Action::kRead) {
    return "-r reads one device into one HEX file: give -l one port";
  }
  return {};
}

// Starts from a fresh CommandLine, so the settings read before the error are dropped.
CommandLine failure(std::string error) {
  CommandLine line;
  line.kind = CommandLine::Kind::kError;
  line.error = std::move(error);
  return line;
}

}  // namespace

// Gives "" for a number without a row, KESTO_FORMAT_AUTO among them. data() can be returned as a C
// string only because the names in kFormats are literals: they end in a null character and live as
// long as the program.
const char* formatName(int format) {
  for (const auto& entry : kFormats) {
    if (entry.format == format) return entry.name.data();
  }
  return "";
}

bool imageToStandardOutput(const Options& options) {
  return options.action == Action::kRead && options.hexFile == "-";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  Options& o = line.options;
  // getopt_long skips the first word as the program's name, and main passes the arguments without
  // it, so one is put in front.
  std::vector<std::string> words = {"tarnelc"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into words, which must not grow or change from here on.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  const std::string letters = shortOptions();
  const std::vector<option> names = longOptions();
  std::vector<std::string> files;
  optind = 0;  // getopt_long starts afresh
  opterr = 0;  // its messages are ours
  for (;;) {
    // Set back each round, because getopt_long writes it only for a long option; below, a value of
    // 0 or more means that one was given, and the name then shown is the full one even if it was
    // shortened.
    int longIndex = -1;
    const int code = getopt_long(argc, argv.data(), letters.c_str(), names.data(), &longIndex);
    if (code == -1) break;
    if (code == 1) {  // not an option: the file, wherever it stands
      files.emplace_back(optarg);
      continue;
    }
    if (code == '?') return failure(refusal(argv[optind - 1], optopt));
    if (code == ':') return failure(withoutValue(argv[optind - 1], optopt) + " needs a value");
    // Not null here: the codes that get this far come from the two lists, which are built from the
    // same table.
    const OptionEffect* option = findOption(code);
    const std::string name = longIndex >= 0 ? std::string("--") + names[longIndex].name
                                            : std::string("-") + static_cast<char>(code);
    // optarg is null for an option without a value, and a string_view must not be made from a null
    // pointer.
    if (std::string error = option->effect(line, name, optarg != nullptr ? optarg : "");
        !error.empty()) {
      return failure(error);
    }
    // Help and version win over what follows but not over what came before: -h -l 9 shows the
    // help, -l 9 -h reports the port.
    if (line.kind != CommandLine::Kind::kRun) return line;
  }
  for (int index = optind; index < argc; ++index) files.emplace_back(argv[index]);  // after --
  if (files.size() > 1) return failure("unexpected argument after the HEX file: " + files[1]);
  if (!files.empty()) {
    o.hexFile = files.front();
    o.hexFileGiven = true;
  }
  if (std::string error = checkCombination(o); !error.empty()) return failure(error);
  return line;
}

}  // namespace tarnelc
