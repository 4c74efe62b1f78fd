// The device information query: lock bits, then signature, by two short
// transactions without progress reports, each a session of its own on the board's link
// (the dialog's form), or both in one transaction (a probe's).
#pragma once

#include <cstdint>

#include "kesto/engine/link.h"
#include "kesto/engine/programming_enable.h"

namespace kesto::run {

struct DeviceInfo {
  const char* failure = nullptr;  // the text the user is shown; null when the query succeeded
  uint32_t failedWith = 0;        // the result code of the transaction that failed
  bool lockRead = false;  // the lock read came through, even when the signature's failed
  uint32_t lockBits = 0;
  uint32_t signature = 0;
  // What a device that gave no echo sent instead.
  engine::Silence silence = engine::Silence::kAnswered;
  bool readLocked() const { return (lockBits & 1u) != 0; }
};

enum class QueryForm { kTwoTransactions, kOneTransaction };

DeviceInfo queryDevice(engine::Link& link, float clockHz,
                       QueryForm form = QueryForm::kTwoTransactions);

}  // namespace kesto::run
