// The launcher's entry, as the platform's GUI entry calls it.
#pragma once

#include "programs/tarnel/gui_entry.h"

namespace tarnel {

// Reads the command line, then runs the library: kestoInit, the dialog, kestoRelease.
// Returns the exit code: 1 after the usage message or a failed kestoInit, else the
// dialog's answer.
int winMain(InstanceHandle instance, InstanceHandle previousInstance, char* commandLine,
            int showState);

}  // namespace tarnel
