// The boards a command line names, each by the text of the cable it hangs on: --cable's
// as given, -l's and -P's ports as "lpt:N".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "programs/tarnelc/options.h"

namespace tarnelc {

// port: the one port -l or -P named, when --cable and a list of ports did not.
std::vector<std::string> boardCables(const Options& options, int port);

// The board's cable as its lines show it: "LPT2" for "lpt:2", else the cable's text.
std::string boardName(const std::string& cable);

// N of "lpt:N"; nothing for another cable.
std::optional<int> lptPort(const std::string& cable);

// The job runs on several boards at once.
bool onSeveralBoards(const Options& options);

}  // namespace tarnelc
