// Other processes, for tests of what the stores share between processes.
#pragma once

#include <sys/types.h>

#include <functional>

namespace kesto::test {

// Starts body in a forked child, which exits with body's answer.
pid_t startChild(const std::function<int()>& body);
// The child's exit status; -1 when it did not exit normally.
int waitChild(pid_t pid);
// Both: runs body in a child to its end.
int runInChild(const std::function<int()>& body);

}  // namespace kesto::test
