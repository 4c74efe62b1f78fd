#include "programs/tarnelc/doctor.h"

#include <optional>
#include <sstream>
#include <string>

#include "kesto/kesto.h"
#include "programs/tarnelc/cables.h"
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
  std::optional<int> port = options.portNumber;
  // A -P that names no port is not checked as another port.
  if (!options.portSpec.empty() && !(port = portNamed(options.portSpec))) {
    out.problem(unclaimedPortText("-P " + options.portSpec));
    if (open) kestoRelease();
    return kRunFailed;
  }
  const int line = options.cables.empty()
                       ? kestoDoctor(*port, showFinding, &out)
                       : kestoDoctorCable(options.cables.front().c_str(), showFinding, &out);
  if (open && !kestoRelease()) return kRunFailed;
  return line == KESTO_LINE_READY || line == KESTO_LINE_SHIFTED ? kSuccess : kRunFailed;
}

ExitCode showPinout(const Options& options, Output& out) {
  const char* text = options.cables.empty()
                         ? kestoPinoutText()
                         : kestoCablePinoutText(cableKind(options.cables.front()).c_str());
  if (text == nullptr) {
    out.problem("tarnelc: the cable " + options.cables.front() + " has no pinout");
    return kRunFailed;
  }
  std::istringstream table(text);
  for (std::string row; std::getline(table, row);) out.result(row);
  return kSuccess;
}

}  // namespace tarnelc
