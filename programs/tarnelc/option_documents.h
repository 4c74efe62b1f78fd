// What is made of the option table for people and shells: the options of --help, the
// bash, zsh and fish completions and the manual page's OPTIONS.
#pragma once

#include <string>

namespace tarnelc {

constexpr size_t kHelpWidth = 80;  // --help's lines fit a terminal of 80 columns

// The option lines of --help: the option with its value, its text wrapped beside it.
std::string optionHelp();

// Scripts for the shells' completion systems: the options, and for an option's value the
// words or paths it knows, also after --option=.
std::string bashCompletion();
std::string zshCompletion();
std::string fishCompletion();

// The OPTIONS entries of the manual page, in roff.
std::string manualOptions();

}  // namespace tarnelc
