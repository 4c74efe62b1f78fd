#include "tests/engine/trace_words.h"

#include <algorithm>
#include <fstream>

namespace kesto::test {
namespace {

using vtarget::PortAccess;
using vtarget::PortRegister;

bool clockLow(const PortAccess& a) {
  return a.reg == PortRegister::data && (a.value == 0x49 || a.value == 0x69);
}
bool clockHigh(const PortAccess& a) {
  return a.reg == PortRegister::data && (a.value == 0x59 || a.value == 0x79);
}

}  // namespace

std::vector<TracedWord> tracedWords(const std::vector<PortAccess>& trace) {
  std::vector<TracedWord> words;
  TracedWord word;
  int bits = 0;
  for (size_t i = 0; i + 2 < trace.size(); ++i) {
    const PortAccess& low = trace[i];
    const PortAccess& read = trace[i + 1];
    const PortAccess& high = trace[i + 2];
    if (!clockLow(low) || read.reg != PortRegister::status || !clockHigh(high)) {
      bits = 0;  // not inside an exchange (sequences, extra pulses)
      continue;
    }
    word.sent = word.sent << 1 | ((low.value & 0x20) != 0 ? 1u : 0u);
    word.received = word.received << 1 | ((read.value & 0x20) != 0 ? 1u : 0u);
    if (bits == 24) word.bit24LowNs = read.timeNs - low.timeNs;
    i += 2;
    if (++bits == 32) {
      for (size_t j = i + 1; j < trace.size(); ++j) {
        if (trace[j].reg == PortRegister::data) {
          word.dataAfter = trace[j].value;
          word.haveDataAfter = true;
          break;
        }
      }
      words.push_back(word);
      word = {};
      bits = 0;
    }
  }
  return words;
}

std::vector<PortAccess> traceFileAccesses(const std::string& path) {
  std::vector<PortAccess> accesses;
  std::ifstream in(path);
  uint64_t timeNs = 0;
  std::string access;
  std::string value;
  while (in >> timeNs >> access >> value) {
    const auto byte = static_cast<uint8_t>(std::stoul(value, nullptr, 16));
    if (access == "W0") accesses.push_back({PortRegister::data, byte, timeNs});
    if (access == "R1") accesses.push_back({PortRegister::status, byte, timeNs});
    if (access == "W2") accesses.push_back({PortRegister::control, byte, timeNs});
  }
  return accesses;
}

uint64_t median(std::vector<uint64_t> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

}  // namespace kesto::test
