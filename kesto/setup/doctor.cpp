// The doctor: the machine's checks, then the line check on the chosen port, each
// finding handed to the caller as it comes.
#include <cstdio>
#include <string>
#include <string_view>

#include "kesto/engine/cables.h"
#include "kesto/setup/doctor_findings.h"
#include "kesto/engine/line_check.h"
#include "kesto/engine/port_hold.h"
#include "kesto/kesto.h"
#include "portkit/machine_checks.h"
#include "portkit/port_kit.h"

namespace kesto::setup {
namespace {

using portkit::Check;
using portkit::Finding;
using portkit::Severity;

static_assert(static_cast<int>(Check::modules) == KESTO_CHECK_MODULES);
static_assert(static_cast<int>(Check::ports) == KESTO_CHECK_PORTS);
static_assert(static_cast<int>(Check::deviceFiles) == KESTO_CHECK_DEVICE_FILES);
static_assert(static_cast<int>(Check::holders) == KESTO_CHECK_HOLDERS);
static_assert(static_cast<int>(Check::directIo) == KESTO_CHECK_DIRECT_IO);
static_assert(static_cast<int>(Check::priority) == KESTO_CHECK_PRIORITY);
static_assert(static_cast<int>(Check::virtualTarget) == KESTO_CHECK_VIRTUAL);
static_assert(static_cast<int>(Check::lines) == KESTO_CHECK_LINES);
static_assert(static_cast<int>(Check::gpioLibrary) == KESTO_CHECK_GPIO_LIBRARY);
static_assert(static_cast<int>(Check::gpioLines) == KESTO_CHECK_GPIO_LINES);
static_assert(static_cast<int>(Check::ftdiLibrary) == KESTO_CHECK_FTDI_LIBRARY);
static_assert(static_cast<int>(Check::ftdiDriver) == KESTO_CHECK_FTDI_DRIVER);
static_assert(static_cast<int>(Severity::ok) == KESTO_FINDING_OK);
static_assert(static_cast<int>(Severity::note) == KESTO_FINDING_NOTE);
static_assert(static_cast<int>(Severity::problem) == KESTO_FINDING_PROBLEM);

struct Picture {
  engine::LinePicture picture;
  int code;
  Severity severity;
  const char* text;  // after "LPTn (0xBASE): "
  const char* afterCount;  // after "N extra clock pulses", which follows text, if any
};

const Picture kPictures[] = {
    {engine::LinePicture::ready, KESTO_LINE_READY, Severity::ok,
     "the device answered programming enable with its echo: cable and device are ready", nullptr},
    {engine::LinePicture::shifted, KESTO_LINE_SHIFTED, Severity::note,
     "the device answered, but only after ",
     ": it starts out of step; look at the SCK and RESET wiring (ringing "
     "on SCK, a slow reset line)"},
    {engine::LinePicture::misoHigh, KESTO_LINE_MISO_HIGH, Severity::problem,
     "no answer, MISO always 1: the target has no power, or the cable is not on the target",
     nullptr},
    {engine::LinePicture::misoLow, KESTO_LINE_MISO_LOW, Severity::problem,
     "no answer, MISO always 0: MISO is shorted to ground, or there is no cable on the port",
     nullptr},
    {engine::LinePicture::garbled, KESTO_LINE_GARBLED, Severity::problem,
     "MISO changes but never carries the echo of programming enable: the device is out of "
     "step or the lines are noisy; look at the SCK and RESET wiring, the ground, the "
     "cable's length",
     nullptr},
};

}  // namespace

int tellPicture(const engine::LineCheck& check, const std::string& where, const Reporter& report) {
  for (const Picture& p : kPictures) {
    if (p.picture != check.picture) continue;
    std::string line = where + ": " + p.text;
    if (p.afterCount != nullptr) line += std::to_string(check.extraPulses) + p.afterCount;
    report({Check::lines, p.severity, line, ""});
    return p.code;
  }
  return KESTO_LINE_NOT_CHECKED;
}

namespace {

int checkLinesOn(int portNumber, const Reporter& report) {
  const auto problem = [&](const std::string& text) {
    report({Check::lines, Severity::problem, text, ""});
    return KESTO_LINE_NOT_CHECKED;
  };
  if (!portkit::driverOpen()) {
    return problem("no port driver is open (kestoInit failed or was not called): no line check");
  }
  const std::string lpt = "LPT" + std::to_string(portNumber);
  const uint16_t base = portkit::claimedPortBase(portNumber);
  if (base == 0) return problem("there is no parallel port " + lpt + ": no line check");
  const engine::PortHold hold(base);
  if (!hold.taken()) return problem(lpt + " is in use by another call of this process");
  const engine::LineCheck check = engine::checkLines(base);
  for (const Picture& p : kPictures) {
    if (p.picture != check.picture) continue;
    char text[512];
    std::snprintf(text, sizeof text, "%s (0x%03X): ", lpt.c_str(), static_cast<unsigned>(base));
    std::string line = std::string(text) + p.text;
    if (p.afterCount != nullptr) {
      const char* pulses = check.extraPulses == 1 ? " extra clock pulse" : " extra clock pulses";
      line += std::to_string(check.extraPulses) + pulses + p.afterCount;
    }
    report({Check::lines, p.severity, line, ""});
    return p.code;
  }
  return KESTO_LINE_NOT_CHECKED;
}

}  // namespace
}  // namespace kesto::setup

extern "C" int kestoDoctorCable(const char* cable, KestoFindingCallback found, void* context) {
  using namespace kesto;
  const setup::Reporter report(found, context);
  engine::CableChoice choice;
  std::string why;
  if (!engine::parseCable(cable != nullptr ? cable : "", choice, why)) {
    report({portkit::Check::lines, portkit::Severity::problem, why, ""});
    return KESTO_LINE_NOT_CHECKED;
  }
  if (choice.kind == &engine::defaultCable()) return kestoDoctor(choice.port, found, context);
  if (std::string_view(choice.kind->name) == "ftdi") {
    return setup::checkFtdiCable(choice.ftdi, "", report);
  }
  return setup::checkGpioCable(choice, report);
}

extern "C" int kestoDoctor(int portNumber, KestoFindingCallback found, void* context) {
  using namespace kesto;
  const setup::Reporter report(found, context);
  portkit::checkMachine([&](const portkit::Finding& f) { report(f); });
  return setup::checkLinesOn(portNumber, report);
}
