// The command-line text read into the launch settings.
#pragma once

#include <optional>

#include "programs/tarnel/argument_split.h"
#include "programs/tarnel/launch_settings.h"

namespace tarnel {

// Cuts text into table and applies the options in order; the first argument after
// them is the HEX file, the rest is ignored. None when the usage message is due: an
// option that is not one, a value missing, or more arguments than the table holds.
std::optional<LaunchSettings> readLaunchSettings(char* text, ArgumentTable& table);

}  // namespace tarnel
