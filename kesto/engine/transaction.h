// The programming transaction behind kestoQM4870SPItransaction, for callers inside
// the engine that already hold the port and report through their own state.
#pragma once

#include <cstdint>
#include <functional>

#include "kesto/kesto.h"

namespace kesto::engine {

// A progress callback with the caller's state; empty for none.
using Progress = std::function<int(const char* text, int percent)>;

struct TransactionRequest {
  Mem8051* image;
  int portBase;
  float clockHz;
  uint32_t maxSpiHz;
  int action;
  int lockFlags;
  char** deviceName;
};

// Runs one transaction on a port that the caller holds (PortHold).
uint32_t runTransaction(const TransactionRequest& request, const Progress& progress);

// Reads the bytes of request.image's spans within the flash from the device into the
// same addresses of into, each as two reads that agree: what a verify found differing.
// Takes the port itself; a result code.
uint32_t readSpansBack(const TransactionRequest& request, Mem8051* into);

}  // namespace kesto::engine
