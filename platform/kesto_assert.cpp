/*
 * Ends the process through abort, which runs no destructors or atexit handlers, after flushing the
 * message.
 */
#include "platform/kesto_assert.h"

#include <cstdio>
#include <cstdlib>

namespace kesto::platform {

void assertionFailed(const char* expression, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file kesto_dll, line %d\n", expression, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace kesto::platform
