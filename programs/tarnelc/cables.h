// The cable kinds the library knows, what each needs and what this machine has of it;
// and the kind a cable text names.
#pragma once

#include <string>

#include "programs/tarnelc/exit_codes.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/output.h"

namespace tarnelc {

// One result line per kind with what was found, then its form and needs; a failure
// when the machine has none of them.
ExitCode listCables(Output& out);

// Why one of --cable's texts names no cable, as the library tells it ("--cable usb:
// unknown cable kind ..."), or reaches a line another one reaches ("--cable gpio:SCK=11,...:
// line 11 of gpiochip0, its SCK, is also the SCK of the cable gpio"); empty when all of
// them name one and each reaches its own.
std::string cablesProblem(const Options& options);

// The kind's name a cable text starts with ("gpio" of "gpio:gpiochip1").
std::string cableKind(const std::string& cable);

}  // namespace tarnelc
