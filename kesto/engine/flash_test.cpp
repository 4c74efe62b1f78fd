// The destructive flash test: full erase, program and verify passes with fixed and
// random patterns, each pass's reports naming the pass and its pattern.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "kesto/engine/instructions.h"
#include "kesto/engine/port_hold.h"
#include "kesto/engine/run_priority.h"
#include "kesto/engine/transaction.h"
#include "kesto/kesto.h"
#include "platform/kesto_assert.h"

namespace kesto::engine {
namespace {

constexpr int kFixedPasses = 4;

enum class Pattern { kZeros, kOnes, kRandom };

// Where a test stands, read by its progress wrapper. One per call, so that tests on
// different ports run at once without sharing it.
struct PassState {
  int index = 0;
  int count = 0;
  KestoProgressCallback callerProgress = nullptr;

  // Zeros and ones open and close the test; random passes lie between.
  Pattern pattern() const {
    if (index == 0 || index == count - 2) return Pattern::kZeros;
    if (index == 1 || index == count - 1) return Pattern::kOnes;
    return Pattern::kRandom;
  }
};

const char* patternName(Pattern pattern) {
  switch (pattern) {
    case Pattern::kZeros:
      return "All-zeros";
    case Pattern::kOnes:
      return "All-ones";
    case Pattern::kRandom:
      break;
  }
  return "Random";
}

int wrapper(const PassState& pass, const char* text, int percent) {
  char line[512];
  std::snprintf(line, sizeof line, "Test %d/%d (%s): %s", pass.index + 1, pass.count,
                patternName(pass.pattern()), text);
  return pass.callerProgress(line, (pass.index * 100 + percent) / pass.count);
}

// The random bytes come from the C library's generator, which glibc guards with a
// lock: tests running at once draw from one sequence, each verifying its own bytes.
void fillPattern(Pattern pattern, uint8_t* buffer) {
  for (int i = 0; i < kFlashSize; ++i) {
    switch (pattern) {
      case Pattern::kZeros:
        buffer[i] = 0x00;
        break;
      case Pattern::kOnes:
        buffer[i] = 0xFF;
        break;
      case Pattern::kRandom:
        buffer[i] = static_cast<uint8_t>(std::rand() & 0xFF);
        break;
    }
  }
}

uint32_t runPasses(int randomPasses, const TransactionRequest& pass,
                   KestoProgressCallback progress) {
  char** const deviceName = pass.deviceName;
  // A negative number asks for no random passes; the fixed ones always run.
  PassState state{0, std::clamp(randomPasses, 0, INT_MAX - kFixedPasses) + kFixedPasses, progress};
  const Progress wrapped = [&state](const char* text, int percent) {
    return wrapper(state, text, percent);
  };
  // Names stored by this test's passes are freed as the next pass replaces them.
  char* storedName = nullptr;
  Mem8051 image;
  TransactionRequest request = pass;
  request.image = &image;
  uint8_t pattern[kFlashSize];
  for (; state.index < state.count; ++state.index) {
    // Seeded once the second pass has succeeded, random passes or not.
    if (state.index == 2) std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (Mem8051Init(&image, kPageShift) == nullptr) return KESTO_RESULT_NO_MEMORY;
    fillPattern(state.pattern(), pattern);
    if (kestoWriteTo8051Mem(&image, pattern, 0, kFlashSize) == nullptr) {
      Mem8051Destroy(&image);
      return KESTO_RESULT_NO_MEMORY;
    }
    const uint32_t result = runTransaction(request, wrapped);
    Mem8051Destroy(&image);
    if (deviceName != nullptr && *deviceName != storedName) {
      std::free(storedName);
      storedName = *deviceName;
    }
    if (result != KESTO_RESULT_SUCCESS) return result;
  }
  return KESTO_RESULT_SUCCESS;
}

}  // namespace
}  // namespace kesto::engine

extern "C" uint32_t kestoQM4870PerformFlashTest(int randomPasses, int portBase, float clockHz,
                                                uint32_t maxSpiHz, KestoProgressCallback progress,
                                                char** deviceName) {
  using namespace kesto::engine;
  KESTO_ASSERT(progress);
  // The port is held for the whole test: no other call gets in between its passes.
  const PortHold hold(portBase);
  if (!hold.taken()) return KESTO_RESULT_PORT_BUSY;
  const RunPriority priority;
  const TransactionRequest pass{
      nullptr, portBase,  clockHz, maxSpiHz, KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY,
      0,       deviceName};
  return runPasses(randomPasses, pass, progress);
}
