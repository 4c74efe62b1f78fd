// tarnelc: the programmer without a GUI, for scripts, production lines and remote
// benches. Runs one action on one port, or on several at once, once or board after
// board, through the library's run on its C interface.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "programs/tarnelc/board_run.h"
#include "programs/tarnelc/boards.h"
#include "programs/tarnelc/cables.h"
#include "programs/tarnelc/check_job.h"
#include "programs/tarnelc/console_output.h"
#include "programs/tarnelc/doctor.h"
#include "programs/tarnelc/gang.h"
#include "programs/tarnelc/help.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/output_check.h"
#include "programs/tarnelc/ports.h"
#include "programs/tarnelc/run_log.h"
#include "programs/tarnelc/run_view.h"
#include "programs/tarnelc/standard_descriptors.h"
#include "programs/tarnelc/station.h"
#include "programs/tarnelc/store_questions.h"
#include "programs/tarnelc/station_page.h"
#include "programs/tarnelc/stop_signals.h"

using namespace tarnelc;

namespace {

// The log the command line names, open for appending; null without --log, and null with
// a problem told when it cannot be opened.
std::unique_ptr<RunLog> openLog(const Options& options, Output& console, bool& failed) {
  failed = false;
  if (options.logFile.empty()) return nullptr;
  if (options.check) {  // no log is made or written by a check
    const std::string problem = appendProblem(options.logFile);
    if (problem.empty()) return nullptr;
    console.problem("tarnelc: --log " + options.logFile +
                    ": cannot be opened for appending: " + problem);
    failed = true;
    return nullptr;
  }
  auto log = std::make_unique<RunLog>(options, hostName(), TARNELC_VERSION);
  if (log->open()) return log;
  console.problem("tarnelc: --log " + options.logFile +
                  ": cannot be opened for appending: " + std::strerror(errno));
  failed = true;
  return nullptr;
}

// The size and CRC-32 of the image to be programmed or compared, for the console and the
// log.
void tellImage(const KestoPreparedRun& run, RunLog* log, Output& console) {
  KestoImageFacts facts{};
  facts.size = sizeof facts;
  if (!kestoPreparedImage(&run, &facts)) return;
  console.status(imageLine(facts));
  if (log) log->setImage(facts);
}

// A station on each port; with --serve their page, had before any board is touched.
ExitCode runLoop(const std::vector<std::string>& ports, const Options& options,
                 const KestoPreparedRun& run, const RunLog* log, Output& console) {
  std::unique_ptr<StationPage> page;
  if (options.serve && !(page = StationPage::open(options, ports, console))) return kBadInput;
  return runStations(ports, options, run, log, page.get());
}

// The job on the ports the command line names, once its inputs are ready: the port
// driver is opened only for a run that will go to the device. A log that cannot be
// opened ends it before anything else. The run's outcome is the exit code.
ExitCode runJob(const Options& options, Output& console) {
  bool logFailed = false;
  const std::unique_ptr<RunLog> log = openLog(options, console, logFailed);
  if (logFailed) return kBadInput;
  // The library opens the trace when the run is prepared; a check makes no file.
  if (options.check && !options.traceFile.empty()) {
    if (const std::string problem = appendProblem(options.traceFile); !problem.empty()) {
      console.problem("tarnelc: --trace " + options.traceFile +
                      ": cannot be opened for appending: " + problem);
      return kBadInput;
    }
  }
  // A terminal as the image's input waits for its user, who should know it does.
  if (options.hexFile == "-" && !imageToStandardOutput(options) && ::isatty(STDIN_FILENO) != 0) {
    console.problem(
        "tarnelc: reading the image from standard input, the terminal (Ctrl-D ends it)");
  }
  const KestoRunRequest request = runRequest(options);
  RunView view(options, console, options.cables.empty() ? "" : options.cables.front());
  int outcome = KESTO_RUN_REFUSED;
  KestoPreparedRun* run = kestoPrepareRun(&request, view.sink(), &outcome);
  if (run == nullptr) return static_cast<ExitCode>(outcome);
  tellImage(*run, log.get(), console);
  if (options.check) {
    const ExitCode checked = checkPorts(options, console);
    kestoReleaseRun(run);
    return checked;
  }
  // The library has told why when the port cannot be had.
  ExitCode code = kRunFailed;
  if (kestoInit()) {
    // On a real port a run holds the processor for its SPI bits where the process may.
    if (drivesRealPorts()) {
      kestoSetRunPriority(options.quiet ? KESTO_PRIORITY_REALTIME_QUIET : KESTO_PRIORITY_REALTIME);
    }
    // Several boards each tell their own; one port that is not there ends the job here.
    std::optional<int> port = options.portNumber;
    if (options.cables.empty() && !options.onSeveralPorts()) port = portToRun(options, console);
    if (port.has_value()) {
      const std::vector<std::string> boards = boardCables(options, *port);
      code = options.loop                ? runLoop(boards, options, *run, log.get(), console)
             : onSeveralBoards(options) ? runOnBoards(boards, options, *run, log.get())
                                        : static_cast<ExitCode>(
                                              runBoard(*run, boards.front(), view, log.get(), console));
    }
    // A driver left open has told why; the run's outcome cannot be trusted to have been kept.
    if (!kestoRelease() && code == kSuccess) code = kRunFailed;
  }
  kestoReleaseRun(run);
  return code;
}

ExitCode listJob(Output& console) {
  if (!kestoInit()) return kRunFailed;
  ExitCode code = listPorts(console);
  if (!kestoRelease() && code == kSuccess) code = kRunFailed;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  holdClosedStandardDescriptors();
  // A console program tells on stderr: a box on the desktop would stall a script.
  kestoSetMessageBoxes(KESTO_BOXES_ON_STDERR);
  const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.kind) {
    case CommandLine::Kind::kHelp:
      writeOutput(helpText());
      return checkOutput(kSuccess, kBadInput);
    case CommandLine::Kind::kVersion:
      writeOutput(versionText());
      return checkOutput(kSuccess, kBadInput);
    case CommandLine::Kind::kError:
      std::fprintf(stderr, "tarnelc: %s\nTry 'tarnelc --help'.\n", line.error.c_str());
      return kBadInput;
    case CommandLine::Kind::kRun:
      break;
  }
  const Options& options = line.options;
  if (const std::string problem = cablesProblem(options); !problem.empty()) {
    std::fprintf(stderr, "tarnelc: %s\nTry 'tarnelc --help'.\n", problem.c_str());
    return kBadInput;
  }
  catchStopSignals();
  ConsoleOutput console(options.quiet, options.yes, !options.loop, imageToStandardOutput(options));
  ExitCode code = kSuccess;
  switch (options.action) {
    case Action::kListPorts:
      code = listJob(console);
      break;
    case Action::kListCables:
      code = listCables(console);
      break;
    case Action::kDoctor:
      code = runDoctor(options, console);
      break;
    case Action::kPinout:
      code = showPinout(options, console);
      break;
    default:
      code = asksStore(options.action) ? askStore(options, console) : runJob(options, console);
  }
  return checkOutput(code, kRunFailed);
}
