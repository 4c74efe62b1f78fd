#include "platform/waiting.h"

#include <poll.h>

namespace kesto::platform {

bool Waiting::pauseAndAsk() {
  ::poll(nullptr, 0, kWaitLookMs);
  return goOn();
}

}  // namespace kesto::platform
