// The launcher's usage message: the only thing it ever says itself.
#pragma once

#include <string>

namespace tarnel {

constexpr char kUsageCaption[] = "TARNEL.EXE Commandline Options";

// The message's lines joined by line breaks, with none after the last.
std::string usageText();

// The standard beep, then the message in a box with an OK button; the exit code 1.
int showUsage();

}  // namespace tarnel
