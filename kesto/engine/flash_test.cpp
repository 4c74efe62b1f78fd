// The destructive flash test: full erase, program and verify passes with fixed and
// random patterns, each pass's reports naming the pass and its pattern.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "kesto/engine/instructions.h"
#include "kesto/kesto.h"
#include "platform/kesto_assert.h"

namespace kesto::engine {
namespace {

constexpr int kFixedPasses = 4;

// The running test, read by the progress wrapper; one test at a time per process.
int passIndex = 0;
int passCount = 0;
KestoProgressCallback callerProgress = nullptr;

enum class Pattern { kZeros, kOnes, kRandom };

// Zeros and ones open and close the test; random passes lie between.
Pattern patternOf(int index) {
  if (index == 0 || index == passCount - 2) return Pattern::kZeros;
  if (index == 1 || index == passCount - 1) return Pattern::kOnes;
  return Pattern::kRandom;
}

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

int wrapper(const char* text, int percent) {
  char line[512];
  std::snprintf(line, sizeof line, "Test %d/%d (%s): %s", passIndex + 1, passCount,
                patternName(patternOf(passIndex)), text);
  return callerProgress(line, (passIndex * 100 + percent) / passCount);
}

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

}  // namespace
}  // namespace kesto::engine

extern "C" uint32_t kestoQM4870PerformFlashTest(int randomPasses, int portBase, float clockHz,
                                                uint32_t maxSpiHz, KestoProgressCallback progress,
                                                char** deviceName) {
  using namespace kesto::engine;
  KESTO_ASSERT(progress);
  // A negative number asks for no random passes; the fixed ones always run.
  passIndex = 0;
  passCount = std::clamp(randomPasses, 0, INT_MAX - kFixedPasses) + kFixedPasses;
  callerProgress = progress;
  // Names stored by this test's passes are freed as the next pass replaces them.
  char* storedName = nullptr;
  Mem8051 image;
  uint8_t pattern[kFlashSize];
  for (; passIndex < passCount; ++passIndex) {
    // Seeded once the second pass has succeeded, random passes or not.
    if (passIndex == 2) std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (Mem8051Init(&image, kPageShift) == nullptr) return KESTO_RESULT_NO_MEMORY;
    fillPattern(patternOf(passIndex), pattern);
    if (kestoWriteTo8051Mem(&image, pattern, 0, kFlashSize) == nullptr) {
      Mem8051Destroy(&image);
      return KESTO_RESULT_NO_MEMORY;
    }
    const uint32_t result = kestoQM4870SPItransaction(&image, portBase, clockHz, maxSpiHz,
                                                      KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, 0,
                                                      wrapper, deviceName);
    Mem8051Destroy(&image);
    if (deviceName != nullptr && *deviceName != storedName) {
      std::free(storedName);
      storedName = *deviceName;
    }
    if (result != KESTO_RESULT_SUCCESS) return result;
  }
  return KESTO_RESULT_SUCCESS;
}
