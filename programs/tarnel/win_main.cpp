#include "programs/tarnel/win_main.h"

#include "programs/tarnel/command_line.h"
#include "programs/tarnel/library_entries.h"
#include "programs/tarnel/usage_message.h"

namespace tarnel {

// The instances and the show state serve a hidden window that has no use here: the
// dialog is the program's only window.
int winMain(InstanceHandle, InstanceHandle, char* commandLine, int) {
  ArgumentTable arguments;
  const std::optional<KestoStartParameters> settings = readStartParameters(commandLine, arguments);
  if (!settings) return showUsage();
  if (library().init() == 0) return 1;
  const int result = library().programDialog(KESTO_START_ARGUMENTS(*settings));
  library().release();
  return result;
}

}  // namespace tarnel
