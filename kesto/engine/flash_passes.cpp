// The destructive flash test: full erase, program and verify passes with fixed and
// random patterns, each pass's steps naming the pass.
#include "kesto/engine/flash_passes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "kesto/engine/bit_bang_link.h"
#include "kesto/engine/instructions.h"
#include "kesto/engine/parallel_port_pins.h"
#include "kesto/engine/step_texts.h"
#include "kesto/engine/transaction.h"
#include "kesto/kesto.h"
#include "platform/kesto_assert.h"

namespace kesto::engine {
namespace {

constexpr int kFixedPasses = 4;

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

// Each step of a pass, told as the test's: with the pass and the count.
class PassObserver final : public StepObserver {
 public:
  PassObserver(StepObserver* caller, int passes) : caller_(caller), passes_(passes) {}
  bool step(const Step& step) override {
    Step told = step;
    told.pass = pass;
    told.passes = passes_;
    return caller_ == nullptr || caller_->step(told);
  }
  int pass = 0;

 private:
  StepObserver* caller_;
  int passes_;
};


}  // namespace

Pattern passPattern(int pass, int passes) {
  if (pass == 0 || pass == passes - 2) return Pattern::kZeros;
  if (pass == 1 || pass == passes - 1) return Pattern::kOnes;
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

uint32_t runFlashTest(Session& session, int randomPasses, float clockHz, uint32_t maxSpiHz,
                      char** deviceName) {
  // A negative number asks for no random passes; the fixed ones always run.
  const int passes = std::clamp(randomPasses, 0, INT_MAX - kFixedPasses) + kFixedPasses;
  StepObserver* const caller = session.observer();
  PassObserver observer(caller, passes);
  session.observe(&observer);
  // Names stored by this test's passes are freed as the next pass replaces them.
  char* storedName = nullptr;
  Mem8051 image;
  const TransactionRequest request{&image,       clockHz, maxSpiHz, KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY,
                                   0, deviceName};
  uint8_t pattern[kFlashSize];
  uint32_t result = KESTO_RESULT_SUCCESS;
  for (; observer.pass < passes && result == KESTO_RESULT_SUCCESS; ++observer.pass) {
    // Seeded once the second pass has succeeded, random passes or not.
    if (observer.pass == 2) std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (Mem8051Init(&image, kPageShift) == nullptr) {
      result = KESTO_RESULT_NO_MEMORY;
      break;
    }
    fillPattern(passPattern(observer.pass, passes), pattern);
    if (kestoWriteTo8051Mem(&image, pattern, 0, kFlashSize) == nullptr) {
      Mem8051Destroy(&image);
      result = KESTO_RESULT_NO_MEMORY;
      break;
    }
    result = runTransaction(session, request);
    Mem8051Destroy(&image);
    if (deviceName != nullptr && *deviceName != storedName) {
      std::free(storedName);
      storedName = *deviceName;
    }
  }
  session.observe(caller);
  return result;
}

}  // namespace kesto::engine

extern "C" uint32_t kestoQM4870PerformFlashTest(int randomPasses, int portBase, float clockHz,
                                                uint32_t maxSpiHz, KestoProgressCallback progress,
                                                char** deviceName) {
  using namespace kesto::engine;
  KESTO_ASSERT(progress);
  // The port is held for the whole test: no other call gets in between its passes.
  ParallelPortPins pins(portBase);
  BitBangLink link(pins);
  Session session(link);
  if (!session.claimed()) return KESTO_RESULT_PORT_BUSY;
  CallbackObserver observer(progress, KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY);
  session.observe(&observer);
  return runFlashTest(session, randomPasses, clockHz, maxSpiHz, deviceName);
}
