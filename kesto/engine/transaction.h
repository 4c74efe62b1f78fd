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

// A board's identity as one probe reads it: the lock flags and the signature.
struct Identity {
  uint32_t result = KESTO_RESULT_SUCCESS;  // a status code; success when both were read
  bool lockRead = false;                   // the lock flags came through, even if not the signature
  uint8_t lockFlags = 0;
  uint8_t signature = 0;
};

// The lock flags, then the signature, in one transaction on a claimed session (one
// calibration, one programming mode), without progress reports: half the cost of
// reading each in a transaction of its own.
Identity readIdentity(Session& session, float clockHz, uint32_t maxSpiHz);

// The destructive flash test: full erase, program and verify passes with fixed and
// random patterns on a claimed session; randomPasses below 0 counts as 0.
uint32_t runFlashTest(Session& session, int randomPasses, float clockHz, uint32_t maxSpiHz,
                      char** deviceName);

}  // namespace kesto::engine
