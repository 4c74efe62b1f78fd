// The GUI program's entry as the platform calls it: the command-line text after the
// program name, with the instance handles and the show state.
#pragma once

#include <string>

namespace tarnel {

// A program's module, as the entry receives it.
using InstanceHandle = const void*;

// The show state the entry receives: the program's default.
constexpr int kShowDefault = 10;

// The program's entry: returns the process's exit code. commandLine is the program's
// own, writable copy of the text, valid until the entry returns.
using GuiEntry = int (*)(InstanceHandle instance, InstanceHandle previousInstance,
                         char* commandLine, int showState);

// The first argument after the program name that holds a double quote, which the
// text cannot carry; null when there is none.
const char* argumentWithQuote(int argc, char* const argv[]);

// The arguments after the program name joined by single blanks; one that is empty or
// holds a blank or a tab is enclosed in double quotes.
std::string commandLineText(int argc, char* const argv[]);

// Runs entry with this module's instance, no previous instance, the command-line text
// and the default show state, and returns its answer. An argument holding a double
// quote is refused with a message on stderr and exit code 1; entry is not called.
int runGuiEntry(int argc, char* const argv[], GuiEntry entry);

}  // namespace tarnel
