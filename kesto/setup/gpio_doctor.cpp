// The doctor's look at a gpio cable: libgpiod, the machine's gpiochips, this user's
// access to the cable's chip and who holds its lines, then the line check through it.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kesto/engine/bit_bang_link.h"
#include "kesto/engine/gpio_lines.h"
#include "kesto/engine/gpio_pins.h"
#include "kesto/engine/session.h"
#include "kesto/setup/doctor_findings.h"
#include "portkit/gpio_calls.h"

namespace kesto::setup {
namespace {

using portkit::Check;
using portkit::Severity;

bool virtualChip() {
  return std::getenv("KESTO_VIRTUAL_TARGET") != nullptr;
}

bool checkLibrary(const Reporter& report) {
  std::string failure;
  if (portkit::gpioCalls(failure) == nullptr) {
    report({Check::gpioLibrary, Severity::problem,
            std::string("libgpiod cannot be loaded: ") + failure,
            std::string("sudo apt-get install ") + portkit::kGpiodPackage});
    return false;
  }
  report({Check::gpioLibrary, virtualChip() ? Severity::note : Severity::ok,
          virtualChip() ? "KESTO_VIRTUAL_TARGET is set: the virtual gpiochip answers, no real "
                          "chip is touched"
                        : std::string(portkit::kGpiodLibrary) + " is loaded",
          ""});
  return true;
}

bool checkChips(const Reporter& report) {
  std::string failure;
  const std::vector<engine::GpioChipFacts> chips = engine::listGpioChips(failure);
  for (const engine::GpioChipFacts& chip : chips) {
    if (!chip.problem.empty()) {
      report({Check::gpioChips, Severity::problem, chip.problem, ""});
      continue;
    }
    report({Check::gpioChips, Severity::ok,
            chip.name + ": \"" + chip.label + "\", " + std::to_string(chip.lines) + " lines", ""});
  }
  if (chips.empty()) {
    report({Check::gpioChips, Severity::problem,
            "no gpiochip: this machine has no GPIO character device (/dev/gpiochipN); on a "
            "Raspberry Pi, check that the kernel has its GPIO driver; on a PC without GPIO "
            "lines, use a parallel port or a USB adapter",
            "ls -l /dev/gpiochip*"});
  }
  return !chips.empty();
}

void checkAccess(const std::string& chip, const Reporter& report) {
  if (virtualChip()) return;
  const portkit::GpioChipAccess access = portkit::gpioChipAccess(chip);
  if (!access.exists) return;  // the lines' check says why the chip cannot be had
  report(gpioAccessFinding(chip, access));
}

bool checkLines(const engine::CableChoice& choice, const Reporter& report) {
  std::string error;
  const std::unique_ptr<engine::GpioLines> lines =
      engine::GpioLines::open(choice.gpio, false, error);
  if (!lines) {
    report({Check::gpioLines, Severity::problem, error, ""});
    return false;
  }
  bool free = true;
  for (size_t r = 0; r < engine::kGpioRoles; ++r) {
    const engine::GpioLineFacts& facts = lines->facts(static_cast<engine::GpioRole>(r));
    std::string text = std::string(engine::kGpioRoleNames[r]) + " is line " +
                       std::to_string(facts.offset) +
                       (facts.name.empty() ? "" : " (" + facts.name + ")") + " of " +
                       lines->chipName();
    if (facts.consumer.empty()) {
      report({Check::gpioLines, Severity::ok, text + ": free", ""});
      continue;
    }
    free = false;
    report({Check::gpioLines, Severity::problem,
            text + ": used by " + facts.consumer +
                "; stop what holds it (a Raspberry Pi's SPI driver holds 9, 10 and 11 while "
                "dtparam=spi=on), or name other lines with --cable gpio:SCK=N,MOSI=N,MISO=N,RESET=N",
            ""});
  }
  return free;
}

}  // namespace

// A chip left to root's group has no rule in force: joining that group is no answer.
portkit::Finding gpioAccessFinding(const std::string& chip, const portkit::GpioChipAccess& access) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", access.mode);
  const std::string file = "/dev/" + chip + " (group " + access.group + ", mode " + mode + ")";
  if (access.mayOpen) return {Check::gpioAccess, Severity::ok, "this user may open " + file, ""};
  if (!access.inGroup && access.group != portkit::kRootGroup) {
    return {Check::gpioAccess, Severity::problem,
            "this user may not open " + file + ": not in the group " + access.group +
                ", or not logged in again since",
            "sudo usermod -aG " + access.group + " $USER"};
  }
  return {Check::gpioAccess, Severity::problem,
          "this user may not open " + file + ": the udev rule " + portkit::kGpioUdevRule +
              " that gives the gpiochips to the group gpio is not in force; install the "
              "package, then apply it",
          "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=gpio"};
}

int checkGpioCable(const engine::CableChoice& choice, const Reporter& report) {
  const auto stop = [&](const std::string& why) {
    report({Check::lines, Severity::problem, why + ": no line check", ""});
    return KESTO_LINE_NOT_CHECKED;
  };
  if (!checkLibrary(report)) return stop("no libgpiod");
  const bool chips = checkChips(report);
  checkAccess(choice.gpio.chip, report);
  if (!chips) return stop("no gpiochip");
  if (!checkLines(choice, report)) return stop("the cable's lines cannot be had");
  std::string error;
  std::unique_ptr<engine::GpioPins> pins = engine::GpioPins::open(choice.gpio, error);
  if (!pins) return stop(error);
  const std::string where = "gpio " + choice.gpio.chip + " (SCK " + choice.gpio.lines[0] +
                            ", MOSI " + choice.gpio.lines[1] + ", MISO " + choice.gpio.lines[2] +
                            ", RESET " + choice.gpio.lines[3] + ")";
  engine::BitBangLink link(std::move(pins));
  const engine::PortHold hold(link.claimKey());
  if (!hold.taken()) return stop("the cable is in use by another call of this process");
  return tellPicture(engine::checkLines(link), where, report);
}

}  // namespace kesto::setup
