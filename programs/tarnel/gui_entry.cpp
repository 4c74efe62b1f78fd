#include "programs/tarnel/gui_entry.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace tarnel {
namespace {

// Stands for this program's module: its address is the instance handle.
const char module = 0;

bool needsQuotes(const char* argument) {
  return *argument == '\0' || std::strpbrk(argument, " \t") != nullptr;
}

}  // namespace

const char* argumentWithQuote(int argc, char* const argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strchr(argv[i], '"') != nullptr) return argv[i];
  }
  return nullptr;
}

std::string commandLineText(int argc, char* const argv[]) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    if (needsQuotes(argv[i])) {
      text += '"';
      text += argv[i];
      text += '"';
    } else {
      text += argv[i];
    }
  }
  return text;
}

int runGuiEntry(int argc, char* const argv[], GuiEntry entry) {
  if (const char* refused = argumentWithQuote(argc, argv)) {
    std::fprintf(stderr, "%s: an argument cannot hold a double quote (\"): %s\n",
                 argc > 0 ? argv[0] : "", refused);
    return 1;
  }
  const std::string text = commandLineText(argc, argv);
  std::vector<char> writable(text.begin(), text.end());
  writable.push_back('\0');
  return entry(&module, nullptr, writable.data(), kShowDefault);
}

}  // namespace tarnel
