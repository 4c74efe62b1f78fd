#include "programs/tarnelc/options.h"

#include <getopt.h>
#include <string_view>

#include "kesto/kesto.h"
#include "programs/tarnelc/job_file.h"
#include "programs/tarnelc/option_table.h"

namespace tarnelc {
namespace {

constexpr int kFirstLongOnlyCode = 256;  // above every letter

// The code getopt_long returns for the option: its letter, else a number of its own.
int codeOf(const OptionRow& entry) {
  return entry.letter != 0 ? entry.letter
                           : kFirstLongOnlyCode + static_cast<int>(&entry - optionTable().data());
}

const OptionRow* findOption(int code) {
  for (const OptionRow& entry : optionTable()) {
    if (codeOf(entry) == code) return &entry;
  }
  return nullptr;
}

// The options for getopt_long: "-" first returns the file as it comes, wherever it stands,
// and ":" tells a missing value from an unknown option.
std::string shortOptions() {
  std::string letters = "-:";
  for (const OptionRow& entry : optionTable()) {
    if (entry.letter == 0) continue;
    letters += entry.letter;
    if (entry.value.name != nullptr) letters += ':';
  }
  return letters;
}

std::vector<option> longOptions() {
  std::vector<option> options;
  for (const OptionRow& entry : optionTable()) {
    if (entry.name == nullptr) continue;
    const int value = entry.value.name != nullptr ? required_argument : no_argument;
    options.push_back({entry.name, value, nullptr, codeOf(entry)});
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
  if (const OptionRow* known = findOption(code); known != nullptr) {
    return std::string("--") + known->name + " takes no value";
  }
  const std::string_view name = longName(word);
  std::string matches;
  int count = 0;
  for (const OptionRow& entry : optionTable()) {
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
    return "no action given: -p, -e, -v, -r, -t, -i, -L, --list-cables, --doctor or --pinout";
  }
  if (!o.cables.empty() && (o.portGiven || !o.portSpec.empty())) {
    return "--cable and -l or -P both name the board: give --cable lpt:N for a port";
  }
  if (o.cables.size() > 1 && (o.action == Action::kDoctor || o.action == Action::kPinout)) {
    return "the doctor and the pinout take one cable";
  }
  if (o.cables.size() > 1 && o.action == Action::kRead) {
    return "-r reads one device into one HEX file: give one --cable";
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
  if (o.offsetGiven && o.format != KESTO_FORMAT_AUTO && o.format != KESTO_FORMAT_BIN) {
    return "--offset places binary files only";
  }
  if (asksStore(o.action) && o.store.empty()) {
    return "--report, --history, --export, --import-log and --series-reclaim ask the store: "
           "give --store URL";
  }
  if (!o.since.empty() && o.action != Action::kReport && o.action != Action::kExport) {
    return "--since goes with --report and --export";
  }
  if (o.json && o.action != Action::kReport) return "--json goes with --report";
  if (o.action == Action::kReclaim && o.series.empty()) {
    return "--series-reclaim needs --series, the series whose numbers are decided";
  }
  if (!o.store.empty() && !asksStore(o.action) && !loops(o.action) && o.action != Action::kRead) {
    return "--store records runs on a device: -p, -e, -v, -r, -t or -i";
  }
  if (!o.series.empty() && o.store.empty()) return "--series names a series of the store: give --store";
  if (o.seriesStart && o.series.empty()) return "--series-start goes with --series";
  if (!o.series.empty() && !o.serialFile.empty()) {
    return "--series and --serial-file both hand out the numbers: give one";
  }
  if (!o.series.empty() && o.serial.format == KESTO_SERIAL_NONE && o.action != Action::kReclaim &&
      o.action != Action::kHistory) {
    return "--series goes with --serial";
  }
  if (o.serial.format != KESTO_SERIAL_NONE && !o.store.empty() && o.series.empty()) {
    return "--serial with --store needs --series, the store's series that hands out the numbers";
  }
  if (!o.logFile.empty() &&
      (o.action == Action::kListPorts || o.action == Action::kListCables ||
       o.action == Action::kDoctor || o.action == Action::kPinout || asksStore(o.action))) {
    return "--log records runs on a device: -p, -e, -v, -r, -t or -i";
  }
  if (!o.traceFile.empty() &&
      (o.action == Action::kListPorts || o.action == Action::kListCables ||
       o.action == Action::kDoctor || o.action == Action::kPinout || asksStore(o.action))) {
    return "--trace records a run on a device: -p, -e, -v, -r, -t or -i";
  }
  // Boards at once would mix their lines in the file, which names no board.
  if (!o.traceFile.empty() && (o.onSeveralPorts() || o.cables.size() > 1)) {
    return "--trace records one board's lines: give one port or cable";
  }
  if (o.serial.format != KESTO_SERIAL_NONE && o.serialFile.empty() && o.series.empty()) {
    return "--serial needs --serial-file, which hands out the numbers";
  }
  if (!o.serialFile.empty() && o.serial.format == KESTO_SERIAL_NONE) {
    return "--serial-file goes with --serial";
  }
  if (o.serial.format != KESTO_SERIAL_NONE && o.action != Action::kProgram) {
    return "--serial goes with -p only";
  }
  if (o.serve && !o.loop) return "--serve shows a station: it goes with --loop";
  if (o.loop && !loops(o.action)) {
    return "--loop runs -p, -e, -v, -t or -i board after board (-r reads one device into one "
           "file)";
  }
  if (o.check && (o.action == Action::kListPorts || o.action == Action::kDoctor ||
                  o.action == Action::kPinout)) {
    return "--check goes with a run on a device: -p, -e, -v, -r, -t or -i";
  }
  if (o.onSeveralPorts() && o.action == Action::kRead) {
    return "-r reads one device into one HEX file: give -l one port";
  }
  // A faster SPI clock only where the library says the cable and the device allow it; a
  // cable text that names no cable is told apart, with its option.
  for (const std::string& cable : o.cables.empty() ? std::vector<std::string>{""} : o.cables) {
    char why[256];
    if (kestoCheckCable(cable.c_str(), nullptr, 0) != 0 &&
        kestoCheckSpiClock(cable.c_str(), o.maxSpiHz, o.clockMHz, why, sizeof why) == 0) {
      return why;
    }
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

bool imageToStandardOutput(const Options& options) {
  return options.action == Action::kRead && options.hexFile == "-";
}

namespace {

// Reads the words into line; empty, or what is wrong with them.
std::string readWords(const std::vector<std::string>& arguments, CommandLine& line) {
  Options& o = line.options;
  std::vector<std::string> words = {"tarnelc"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  const std::string letters = shortOptions();
  const std::vector<option> names = longOptions();
  std::vector<std::string> files;
  std::string actionWord;  // the option that chose the action, as given
  optind = 0;              // getopt_long starts afresh
  opterr = 0;              // its messages are ours
  for (;;) {
    int longIndex = -1;
    const int code = getopt_long(argc, argv.data(), letters.c_str(), names.data(), &longIndex);
    if (code == -1) break;
    if (code == 1) {  // not an option: the file, wherever it stands
      files.emplace_back(optarg);
      continue;
    }
    if (code == '?') return refusal(argv[optind - 1], optopt);
    if (code == ':') return withoutValue(argv[optind - 1], optopt) + " needs a value";
    const OptionRow* option = findOption(code);
    const std::string name = longIndex >= 0 ? std::string("--") + names[longIndex].name
                                            : std::string("-") + static_cast<char>(code);
    const Action before = o.action;
    if (std::string error = option->effect(line, name, optarg != nullptr ? optarg : "");
        !error.empty()) {
      return error;
    }
    // One action a run: a second one would silently replace the first.
    if (o.action != before) {
      if (before != Action::kNone)
        return actionWord + " and " + name + " are two actions: give one";
      actionWord = name;
    }
    if (line.kind != CommandLine::Kind::kRun) return {};
  }
  for (int index = optind; index < argc; ++index) files.emplace_back(argv[index]);  // after --
  if (files.size() > 1) return "unexpected argument after the HEX file: " + files[1];
  if (!files.empty()) {
    o.hexFile = files.front();
    o.hexFileGiven = true;
  }
  return {};
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (std::string error = readWords(arguments, line); !error.empty()) return failure(error);
  if (line.kind != CommandLine::Kind::kRun) return line;
  if (!line.options.jobFile.empty()) {
    // The job's settings first, then the command line's over them.
    CommandLine job;
    if (std::string error = applyJobFile(line.options.jobFile, job); !error.empty()) {
      return failure(error);
    }
    // Lock bits add up within one source; the command line's replace the job's.
    if (line.options.lockGiven) {
      job.options.lockFlags = 0;
      job.options.lockGiven = false;
    }
    if (std::string error = readWords(arguments, job); !error.empty()) return failure(error);
    line = job;
  }
  if (std::string error = checkCombination(line.options); !error.empty()) return failure(error);
  // Records the store could not take wait beside the log.
  Options& o = line.options;
  if (!o.store.empty() && !o.logFile.empty()) o.spool = o.logFile + ".spool";
  return line;
}

}  // namespace tarnelc
