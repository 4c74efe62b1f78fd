// tarnelc: the programmer without a GUI, for scripts, production lines and remote
// benches. Runs one action on one port, or on several at once, through the library's
// C interface.
#include <cstdio>
#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "launcher/tarnelc/console_sink.h"
#include "launcher/tarnelc/gang.h"
#include "launcher/tarnelc/help.h"
#include "launcher/tarnelc/job.h"
#include "launcher/tarnelc/options.h"
#include "launcher/tarnelc/output_check.h"
#include "launcher/tarnelc/ports.h"
#include "launcher/tarnelc/run.h"
#include "launcher/tarnelc/stop_signals.h"

using namespace tarnelc;

int main(int argc, char** argv) {
  const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.kind) {
    case CommandLine::Kind::kHelp:
      std::fputs(helpText().c_str(), stdout);
      return checkOutput(kSuccess, kBadInput);
    case CommandLine::Kind::kVersion:
      std::fputs(versionText().c_str(), stdout);
      return checkOutput(kSuccess, kBadInput);
    case CommandLine::Kind::kError:
      std::fprintf(stderr, "tarnelc: %s\nTry 'tarnelc --help'.\n", line.error.c_str());
      return kBadInput;
    case CommandLine::Kind::kRun:
      break;
  }
  const Options& options = line.options;
  catchStopSignals();
  ConsoleSink sink(options.quiet, options.yes);

  Job job;
  if (const ExitCode prepared = prepareJob(options, sink, job); prepared != kSuccess) {
    return prepared;
  }
  // The library has told why when the port cannot be had.
  if (!kestoInit()) return kRunFailed;
  ExitCode code = kSuccess;
  if (options.action == Action::kListPorts) {
    code = listPorts(sink);
  } else if (options.onSeveralPorts()) {
    code = runOnPorts(gangPorts(options), job);
  } else {
    code = runOnPort(options.portNumber, job, sink);
  }
  // A driver left open has told why; the run's outcome cannot be trusted to have been kept.
  if (!kestoRelease() && code == kSuccess) code = kRunFailed;
  return checkOutput(code, kRunFailed);
}
