// What the launcher says itself: its usage message, and the refusal of an argument
// that its command-line text cannot carry.
#pragma once

#include <string>

namespace tarnel {

constexpr char kUsageCaption[] = "TARNEL.EXE Commandline Options";

// The message's lines joined by line breaks, with none after the last.
std::string usageText();

// The standard beep, then the message in a box with an OK button; the exit code 1.
int showUsage();

// True when an argument after the program name holds a double quote, which the
// command-line text cannot carry; the refusal, naming the first such argument, has
// then been shown as the usage is (tarnel started from the desktop menu has no
// terminal to read stderr on).
bool refusedQuotedArgument(int argc, char* const argv[]);

}  // namespace tarnel
