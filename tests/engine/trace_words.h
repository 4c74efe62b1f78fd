// Reads the words a host clocked out of the virtual port's trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vtarget/port_trace.h"

namespace kesto::test {

struct TracedWord {
  uint32_t sent = 0;
  uint32_t received = 0;
  uint64_t bit24LowNs = 0;  // from SCK low at bit 24 to the status read
  uint8_t dataAfter = 0;    // the data register value written after the last bit
  bool haveDataAfter = false;
};

// Every complete 32-bit exchange: a bit is SCK low with MOSI, a status read, SCK high.
std::vector<TracedWord> tracedWords(const std::vector<vtarget::PortAccess>& trace);

// The accesses of a port's trace file (KESTO_VIRTUAL_TRACE) that reach the device: data
// and control writes, status reads (data and control reads only give back the last write).
std::vector<vtarget::PortAccess> traceFileAccesses(const std::string& path);

uint64_t median(std::vector<uint64_t> values);

}  // namespace kesto::test
