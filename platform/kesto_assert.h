// Programming-error checks that stay on in release builds.
#pragma once

namespace kesto::platform {
[[noreturn]] void assertionFailed(const char* expression, int line);
}

// Prints "Assertion failed: expr, file kesto_dll, line N" to stderr and aborts.
#define KESTO_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : ::kesto::platform::assertionFailed(#expr, __LINE__))
