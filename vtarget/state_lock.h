// One process at a time on a state file: the port kit holds this lock while the
// virtual port is open, the tool while it writes the file.
#pragma once

#include <memory>
#include <string>

#include "platform/file_lock.h"

namespace kesto::vtarget {

// The lock beside stateFile (stateFile + ".lock"); null with the reason in error.
std::unique_ptr<platform::FileLock> lockState(const std::string& stateFile, std::string& error);

}  // namespace kesto::vtarget
