// The command-line text read into the dialog's start parameters.
#pragma once

#include <optional>

#include "kesto/kesto.h"
#include "programs/tarnel/argument_split.h"

namespace tarnel {

// Cuts text into table and applies the options in order; the first argument after
// them is the HEX file, the rest is ignored. None when the usage message is due: an
// option that is not one, a value missing, or more arguments than the table holds.
std::optional<KestoStartParameters> readStartParameters(char* text, ArgumentTable& table);

}  // namespace tarnel
