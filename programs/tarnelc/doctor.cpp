#include "programs/tarnelc/doctor.h"

#include <optional>
#include <sstream>
#include <string>

#include "kesto/kesto.h"
#include "programs/tarnelc/ports.h"

namespace tarnelc {
namespace {

const char* severityWord(int severity) {
  switch (severity) {
    case KESTO_FINDING_OK:
      return "ok     ";
    case KESTO_FINDING_NOTE:
      return "note   ";
    default:
      return "problem";
  }
}

void showFinding(const KestoFinding* finding, void* context) {
  Output& out = *static_cast<Output*>(context);
  out.result(std::string(severityWord(finding->severity)) + " " + finding->text);
  if (*finding->fix != '\0') out.result(std::string("        fix: ") + finding->fix);
}

}  // namespace

ExitCode runDoctor(const Options& options, Output& out) {
  // The machine's checks run without the driver; the line check needs it, and says so.
  const bool open = kestoInit() != 0;
  int port = options.portNumber;
  if (!options.portSpec.empty()) {
    if (const std::optional<int> named = portNamed(options.portSpec)) port = *named;
  }
  const int line = kestoDoctor(port, showFinding, &out);
  if (open && !kestoRelease()) return kRunFailed;
  return line == KESTO_LINE_READY || line == KESTO_LINE_SHIFTED ? kSuccess : kRunFailed;
}

ExitCode showPinout(Output& out) {
  std::istringstream table(kestoPinoutText());
  for (std::string row; std::getline(table, row);) out.result(row);
  return kSuccess;
}

}  // namespace tarnelc
