// tarnelc --job FILE: a station's settings in one TOML file, each key the long name of an
// option ("port", "clock", "serial-file", "read-protect") or "file" for the image, each
// value what the option takes (a number or text; true for an option that takes none).
#pragma once

#include <string>

#include "programs/tarnelc/options.h"

namespace tarnelc {

// Applies the file's settings to line as the options would; empty, or what is wrong
// ("--job station.toml: line 3: unknown key \"prot\"").
std::string applyJobFile(const std::string& path, CommandLine& line);

}  // namespace tarnelc
