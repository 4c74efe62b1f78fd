#include "programs/tarnelc/ports.h"

#include <cstdio>

#include "kesto/kesto.h"

namespace tarnelc {

int portBase(int number) {
  // A number above the count would give the address of the port selected before.
  if (number < 1 || number > kestoGetNumParPorts()) return 0;
  return kestoGetParPortBaseAdr(number);
}

ExitCode listPorts(Output& sink) {
  int found = 0;
  for (int n = 1; n <= kestoGetNumParPorts(); ++n) {
    if (const int base = portBase(n); base != 0) {
      char line[32];
      std::snprintf(line, sizeof line, "LPT%d 0x%03X", n, static_cast<unsigned>(base));
      sink.result(line);
      ++found;
    }
  }
  if (found > 0) return kSuccess;
  sink.problem("tarnelc: no parallel port found");
  return kRunFailed;
}

}  // namespace tarnelc
