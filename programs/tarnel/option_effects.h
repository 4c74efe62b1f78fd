// What each option of the command line does to the start parameters.
#pragma once

#include "kesto/kesto.h"

namespace tarnel {

// The launcher's options; a letter before ':' takes a value.
constexpr char kOptionString[] = "pvrshl:W:Rc:";

// Applies the option the scanner yielded, with its value; false for every letter that
// has no effect (-h, '?', the rest), which asks for the usage message.
bool applyOption(int letter, const char* value, KestoStartParameters& settings);

}  // namespace tarnel
