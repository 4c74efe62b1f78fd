// The library's three functions the launcher calls, reached through this table so
// that tests can put a recorder in the library's place.
#pragma once

namespace tarnel {

struct LibraryEntries {
  int (*init)();
  int (*programDialog)(int startAction, int lockFlags, const char* hexFile, int portNumber,
                       float clockMHz, int unattended, int enableFile, int enableAction,
                       int enableDeviceInfo, int enableLock, int enablePort, int enableClock);
  int (*release)();
};

// Makes entries the ones the launcher calls; the program does so before it starts.
void useLibrary(const LibraryEntries& entries);

}  // namespace tarnel
