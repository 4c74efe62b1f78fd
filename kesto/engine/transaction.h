// The programming transaction and the flash test as scripts over a session: identify,
// erase, program, verify or read, lock, release, each step reported to the session's
// observer before it is taken.
#pragma once

#include <cstdint>

#include "kesto/engine/session.h"
#include "kesto/kesto.h"

namespace kesto::engine {

struct TransactionRequest {
  Mem8051* image;
  float clockHz;
  uint32_t maxSpiHz;
  int action;
  int lockFlags;
  char** deviceName;  // the device's name, from malloc, when not null
};

// One transaction on a claimed session, from calibration to release: a result code,
// or the signature or lock flags read.
uint32_t runTransaction(Session& session, const TransactionRequest& request);

// Reads the bytes of request.image's spans within the flash from the device into the
// same addresses of into, each as two reads that agree: what a verify found differing.
uint32_t readSpansBack(Session& session, const TransactionRequest& request, Mem8051* into);

// The destructive flash test: full erase, program and verify passes with fixed and
// random patterns on a claimed session; randomPasses below 0 counts as 0.
uint32_t runFlashTest(Session& session, int randomPasses, float clockHz, uint32_t maxSpiHz,
                      char** deviceName);

}  // namespace kesto::engine
