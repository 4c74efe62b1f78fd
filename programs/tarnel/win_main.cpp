#include "programs/tarnel/win_main.h"

#include "programs/tarnel/command_line.h"
#include "programs/tarnel/library_entries.h"
#include "programs/tarnel/usage_message.h"

namespace tarnel {
namespace {

LibraryEntries library{};

}  // namespace

void useLibrary(const LibraryEntries& entries) {
  library = entries;
}

// The instances and the show state serve a hidden window that has no use here: the
// dialog is the program's only window.
int winMain(kesto::standins::InstanceHandle, kesto::standins::InstanceHandle, char* commandLine,
            int) {
  ArgumentTable arguments;
  const std::optional<LaunchSettings> settings = readLaunchSettings(commandLine, arguments);
  if (!settings) return showUsage();
  if (library.init() == 0) return 1;
  const LaunchSettings& s = *settings;
  const int result = library.programDialog(
      s.startAction, s.lockFlags, s.hexFile, s.portNumber, s.clockMHz, s.unattended, s.enableFile,
      s.enableAction, s.enableDeviceInfo, s.enableLock, s.enablePort, s.enableClock);
  library.release();
  return result;
}

}  // namespace tarnel
