// Tests of what a user may not write, which root may: as root, the folder and all it
// holds are handed to the user nobody and the code runs as nobody; as anyone else it
// runs as it is.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace kesto::test {

// Runs body in a child bound by file permissions; body's answer is the exit status, -1
// when the child did not exit, 99 when it could not become nobody.
int runBoundByPermissions(const std::string& folder, const std::function<int()>& body);

// What a command line is to start with to run its program bound by file permissions
// (setpriv to nobody when root, after the folder is handed to nobody; nothing else).
std::vector<std::string> boundByPermissions(const std::string& folder);

// True when the test runs as root, so that its bound code runs as nobody.
bool boundRunsAsNobody();
// The user the bound code runs as.
uid_t boundUser();

}  // namespace kesto::test
