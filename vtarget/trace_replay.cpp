#include "vtarget/trace_replay.h"

#include <cstdio>
#include <sstream>

#include "vtarget/port_lines.h"

namespace kesto::vtarget {

ReplayResult replayTrace(std::istream& trace, PortDevice& device, uint64_t startNs) {
  ReplayResult result;
  std::string text;
  for (uint64_t line = 1; std::getline(trace, text); ++line) {
    if (text.empty()) continue;
    std::istringstream fields(text);
    unsigned long long ns = 0;
    std::string access;
    std::string value;
    unsigned byte = 0;
    char rest = 0;
    if (!(fields >> ns >> access >> value) || fields >> rest || access.size() != 2 ||
        (access[0] != 'W' && access[0] != 'R') || access[1] < '0' || access[1] > '2' ||
        value.size() != 2 || std::sscanf(value.c_str(), "%2x", &byte) != 1) {
      result.error = "line " + std::to_string(line) + ": not a trace line: \"" + text + "\"";
      return result;
    }
    ++result.accesses;
    const uint64_t at = startNs + ns;
    const auto v = static_cast<uint8_t>(byte);
    if (access == "W0") device.writeData(v, at);
    if (access == "W2") device.writeControl(v, at);
    if (access != "R1") continue;
    ++result.reads;
    const uint8_t answered = device.readStatus(at);
    if ((answered & kMisoLine) == (v & kMisoLine)) continue;
    if (result.differences++ == 0) {
      char first[96];
      std::snprintf(first, sizeof first, "line %llu: the device answers 0x%02X, the trace has 0x%02X",
                    static_cast<unsigned long long>(line), answered, v);
      result.first = first;
    }
  }
  return result;
}

}  // namespace kesto::vtarget
