// build/bin/vtarget: creates, loads, dumps and shows virtual target state files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "vtarget/tool.h"

namespace {

// Writes text to standard output, flushes and closes it; false, with the system's
// reason on stderr, when any of it was lost (a full disk, /dev/full).
bool writeOutput(const std::string& text) {
  errno = 0;
  bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  // A standard output closed before the start loses nothing when nothing is written.
  if (written && std::fclose(stdout) != 0 && (errno != EBADF || !text.empty())) written = false;
  if (written) return true;
  std::fprintf(stderr, "vtarget: cannot write standard output: %s\n",
               std::strerror(errno != 0 ? errno : EIO));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Whole, so that a failure to write it is seen with its reason (at most a dump).
  std::ostringstream out;
  const int code = kesto::vtarget::runTool(args, out, std::cerr);
  return writeOutput(out.str()) || code != 0 ? code : 1;
}
