#include "programs/tarnelc/ports.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "kesto/kesto.h"

namespace tarnelc {
namespace {

// The base address "0xADDR" names, if it is one.
std::optional<unsigned> addressOf(const std::string& given) {
  if (given.size() < 3 || given[0] != '0' || (given[1] != 'x' && given[1] != 'X'))
    return std::nullopt;
  unsigned value = 0;
  const auto [end, error] =
      std::from_chars(given.data() + 2, given.data() + given.size(), value, 16);
  if (error != std::errc() || end != given.data() + given.size() || value > 0xFFFF) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

ExitCode listPorts(Output& sink) {
  int found = 0;
  KestoPortInfo info{};
  for (int n = 1; kestoGetParPortInfo(n, &info) != 0; ++n) {
    char line[320];
    if (info.lpt != 0 && info.base != 0) {
      char parport[24] = "";
      if (info.parport >= 0) std::snprintf(parport, sizeof parport, " parport%d", info.parport);
      std::snprintf(line, sizeof line, "LPT%d 0x%03X%s%s%s", info.lpt,
                    static_cast<unsigned>(info.base), parport, info.device[0] != '\0' ? " " : "",
                    info.device);
      sink.result(line);
      ++found;
    } else if (info.lpt == 0) {
      std::snprintf(line, sizeof line, "left out: parport%d 0x%03X%s%s: %s", info.parport,
                    static_cast<unsigned>(info.base), info.holder[0] != '\0' ? ", held by " : "",
                    info.holder, info.reason);
      sink.result(line);
    }
  }
  if (found > 0) return kSuccess;
  sink.problem("tarnelc: no parallel port found (tarnelc --doctor tells why)");
  return kRunFailed;
}

std::string unclaimedPortText(const std::string& named) {
  return "tarnelc: " + named + ": no port claimed there (tarnelc -L lists them)";
}

std::optional<int> portNamed(const std::string& given) {
  const std::optional<unsigned> address = addressOf(given);
  KestoPortInfo info{};
  for (int n = 1; kestoGetParPortInfo(n, &info) != 0; ++n) {
    if (info.lpt == 0 || info.base == 0) continue;
    if (address ? info.base == *address : given == info.device) return info.lpt;
  }
  return std::nullopt;
}

std::optional<int> portToRun(const Options& options, Output& out) {
  const bool byName = !options.portSpec.empty();
  std::optional<int> port;
  if (byName) {
    port = portNamed(options.portSpec);
  } else if (kestoGetClaimedPortBase(options.portNumber) != 0) {
    port = options.portNumber;
  }
  if (!port) {
    out.problem(unclaimedPortText(byName ? "-P " + options.portSpec
                                         : "LPT" + std::to_string(options.portNumber)));
  }
  return port;
}

bool drivesRealPorts() {
  KestoPortInfo info{};
  for (int n = 1; kestoGetParPortInfo(n, &info) != 0; ++n) {
    if (info.access == KESTO_PORT_PPDEV || info.access == KESTO_PORT_DIRECT) return true;
  }
  return false;
}

}  // namespace tarnelc
