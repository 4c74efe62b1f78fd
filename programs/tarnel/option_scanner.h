// Reads options from the argument table one letter at a time. Its state is
// process-wide and serves one scan: startOptionScan begins it.
#pragma once

namespace tarnel {

// What nextOption yields when the options end.
constexpr int kEndOfOptions = -1;

// A fresh scan from the first argument.
void startOptionScan();

// The next option letter of options ("ab:": a letter before ':' takes a value), '?'
// for a letter that is not one or a value that is missing, or kEndOfOptions at the
// first argument that does not begin with '-' or '/' (or is a path: a '/' after the
// first), or past "-" or "--".
int nextOption(int count, char* const arguments[], const char* options);

// The index of the next argument to look at; after the end mark, the first that is
// not an option.
int optionIndex();

// The value of the last letter that takes one.
const char* optionValue();

}  // namespace tarnel
