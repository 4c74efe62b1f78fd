// The library's functions the launcher calls, reached through this table so that tests
// can put a recorder in the library's place: the three of its run, and the platform's
// box and beep for what the launcher says itself.
#pragma once

#include "kesto/kesto.h"

namespace tarnel {

struct LibraryEntries {
  decltype(&kestoInit) init;
  decltype(&kestoProgramDialog) programDialog;
  decltype(&kestoRelease) release;
  decltype(&kestoMessageBox) messageBox;
  decltype(&kestoMessageBeep) beep;
};

// Makes entries the ones the launcher calls; the program does so before it starts.
void useLibrary(const LibraryEntries& entries);

// The entries in use.
const LibraryEntries& library();

}  // namespace tarnel
