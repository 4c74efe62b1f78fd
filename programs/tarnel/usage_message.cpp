#include "programs/tarnel/usage_message.h"

#include <cstddef>
#include <iterator>

#include "programs/tarnel/gui_entry.h"
#include "programs/tarnel/library_entries.h"

namespace tarnel {
namespace {

constexpr unsigned kStandardBeep = 0xFFFFFFFF;

constexpr const char* kUsageLines[] = {
    " TARNEL - Vantrel QM4870 Flash Programming Utility",
    "",
    " Usage: tarnel.exe [-pvrsRg] [-l port] [-W val] [-c freq] [hex-file filename]",
    "",
    "   -p\tProgram hexfile into device and verify immediately. No",
    "\tinteractivity in the GUI. Uses options supplied or default",
    "\tvalues. Returnvalue is <>0 if verify fails.",
    "",
    "   -v\tVerify hexfile against program memory in device. No",
    "\tinteractivity in the GUI. Uses options supplied or default",
    "\tvalues.",
    "",
    "   -r\tRead program memory in device and store in hexfile. No",
    "\tinteractivity in the GUI. Uses options supplied or default",
    "\tvalues.",
    "",
    "   -s\tProgram & verify device. Only allow the user to change the clock",
    "\tfrequency and parallel port. Show default values for these.",
    "",
    "   -l port\tUse parallel port LPT[port].",
    "",
    "   -W val\tWrite protect upper part of memory according to val:",
    "\t\t1: 512 bytes\t2: 1024 bytes",
    "\t\t3: 2048 bytes\t4: 4096 bytes",
    "\t\t5: 8192 bytes\t6: 16384 bytes",
    "\t\t7: All of the memory",
    "\tAdding 8 to any of the above values will seperately write",
    "\tprotect the boot block (first page).",
    "",
    "   -R\tRead protect whole memory",
    "",
    "   -c freq\tThe target device clock frequency in MHz.",
    "",
    "   -g\tNo GUI. Output status to stdout and progress output to stderr.",
    "\t(Unimplemented)",
};

}  // namespace

std::string usageText() {
  std::string text = kUsageLines[0];
  for (std::size_t i = 1; i < std::size(kUsageLines); ++i) {
    text += '\n';
    text += kUsageLines[i];
  }
  return text;
}

int showUsage() {
  library().beep(kStandardBeep);
  library().messageBox(usageText().c_str(), kUsageCaption, KESTO_MB_OK);
  return 1;
}

bool refusedQuotedArgument(int argc, char* const argv[]) {
  const char* refused = argumentWithQuote(argc, argv);
  if (refused == nullptr) return false;
  library().beep(kStandardBeep);
  const std::string text = std::string("An argument cannot hold a double quote (\"): ") + refused;
  library().messageBox(text.c_str(), kUsageCaption, KESTO_MB_OK | KESTO_MB_ICON_ERROR);
  return true;
}

}  // namespace tarnel
