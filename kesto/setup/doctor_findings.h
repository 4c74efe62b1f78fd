// The doctor's findings as they reach the caller, shared by the parallel port's checks
// and the gpio cable's.
#pragma once

#include <string>

#include "kesto/engine/cable_choice.h"
#include "kesto/engine/ftdi_cable.h"
#include "kesto/engine/line_check.h"
#include "kesto/kesto.h"
#include "portkit/gpio_calls.h"
#include "portkit/machine_checks.h"

namespace kesto::setup {

class Reporter {
 public:
  Reporter(KestoFindingCallback callback, void* context) : callback_(callback), context_(context) {}
  void operator()(const portkit::Finding& f) const {
    if (callback_ == nullptr) return;
    const KestoFinding finding{static_cast<int>(f.check), static_cast<int>(f.severity),
                               f.text.c_str(), f.fix.c_str()};
    callback_(&finding, context_);
  }

 private:
  KestoFindingCallback callback_;
  void* context_;
};

// The line check's picture as a finding after where (the lines' place); its KESTO_LINE_....
int tellPicture(const engine::LineCheck& check, const std::string& where, const Reporter& report);

// What this user's access to a gpiochip's device file (/dev/chip) tells, and its fix.
portkit::Finding gpioAccessFinding(const std::string& chip, const portkit::GpioChipAccess& access);

// The gpio cable's checks, then its line check.
int checkGpioCable(const engine::CableChoice& choice, const Reporter& report);

// The FTDI cable's checks, then its line check; root is "" for this machine's sysfs and
// device files, or a folder laid out as them.
int checkFtdiCable(const engine::FtdiCable& cable, const std::string& root,
                   const Reporter& report);

}  // namespace kesto::setup
