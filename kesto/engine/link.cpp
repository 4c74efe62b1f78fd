#include "kesto/engine/link.h"

#include "kesto/kesto.h"
#include "platform/clock.h"

namespace kesto::engine {

void Link::queue(uint32_t word, bool carriesData, uint32_t* answer) {
  const uint32_t received = exchange(word, carriesData);
  if (answer != nullptr) *answer = received;
}

void Link::waitUs(uint32_t microseconds) {
  flush();
  kestoWaitAtLeast(microseconds);
}

void Link::sleepMs(uint32_t milliseconds) {
  flush();
  platform::clock().sleepMs(milliseconds);
}

}  // namespace kesto::engine
