// What tarnelc says about itself: its usage with the exit codes, and its version.
#pragma once

#include <string>

namespace tarnelc {

std::string helpText();
std::string versionText();

}  // namespace tarnelc
