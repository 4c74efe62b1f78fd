// Finding and opening the dialog's view module, for the library and for tarnel.
#pragma once

#include <string>
#include <vector>

#include "kesto/dialog/view_module.h"

namespace kesto::dialog {

// Where the module is looked for, in order: in the module folder beside the loaded
// object that holds anchor (the library, found wherever it was installed, staged or
// moved to), then in the installed module folder.
std::vector<std::string> viewModulePaths(const void* anchor);

// The table of the first module of paths that opens, is of this version and kept for
// the process: later calls hand it out whatever their paths. Null when none opens,
// with each path's reason in reason, and damaged (when given) set when a module was
// found damaged (cut short) and never opened.
const ViewModule* openViewModule(const std::vector<std::string>& paths, std::string& reason,
                                 bool* damaged = nullptr);

}  // namespace kesto::dialog
