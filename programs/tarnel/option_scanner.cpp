#include "programs/tarnel/option_scanner.h"

#include <cstring>

namespace tarnel {
namespace {

int nextIndex = 0;
const char* group = nullptr;  // the next letter of the open group; none when null
const char* value = nullptr;

// An argument that begins with '-' or '/' opens a group; one that begins with '/' and
// holds another is a path (/home/me/board.hex), where the options end.
bool opensGroup(const char* argument) {
  return argument[0] == '-' || (argument[0] == '/' && std::strchr(argument + 1, '/') == nullptr);
}

// Where the letter stands in options; null for the terminator and for what is not there.
const char* findLetter(const char* options, char letter) {
  return letter == '\0' ? nullptr : std::strchr(options, letter);
}

}  // namespace

void startOptionScan() {
  nextIndex = 0;
  group = nullptr;
  value = nullptr;
}

int optionIndex() {
  return nextIndex;
}

const char* optionValue() {
  return value;
}

int nextOption(int count, char* const arguments[], const char* options) {
  if (group == nullptr || *group == '\0') {
    if (nextIndex >= count || !opensGroup(arguments[nextIndex])) return kEndOfOptions;
    const char* argument = arguments[nextIndex++];
    if (std::strcmp(argument, "-") == 0 || std::strcmp(argument, "--") == 0) {
      group = nullptr;
      return kEndOfOptions;
    }
    group = argument + 1;
  }
  const char letter = *group;
  if (letter == ':') {
    ++group;
    return '?';
  }
  const char* found = findLetter(options, letter);
  if (found == nullptr) {
    group = nullptr;
    return '?';
  }
  ++group;
  if (found[1] != ':') return letter;
  const char* rest = group;
  group = nullptr;
  if (*rest != '\0') {
    value = rest;
  } else if (nextIndex < count) {
    value = arguments[nextIndex++];
  } else {
    return '?';
  }
  return letter;
}

}  // namespace tarnel
