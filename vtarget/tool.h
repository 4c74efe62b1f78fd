// The state-file tool (build/bin/vtarget): init, load, dump, show. Exit codes: 0 done,
// 1 failed (with the reason on err), 2 wrong usage.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kesto::vtarget {

// args: the command line without the program name.
int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kesto::vtarget
