#include "kesto/engine/programming_enable.h"

#include <algorithm>

#include "kesto/engine/instructions.h"
#include "kesto/engine/link.h"

namespace kesto::engine {
namespace {

thread_local Silence lastEnableSilence = Silence::kAnswered;

bool holdsShiftedEcho(uint32_t answer) {
  for (int shift = 0; shift <= 24; ++shift) {
    if (shift != 8 && ((answer >> shift) & 0xFFu) == kEnableEcho) return true;
  }
  return false;
}

}  // namespace

Silence silenceOf(const uint32_t* answers, int count) {
  const auto idle = [](uint32_t a) { return a == 0u || a == 0xFFFFFFFFu; };
  if (std::any_of(answers, answers + count,
                  [](uint32_t a) { return answerEcho(a) == kEnableEcho; })) {
    return Silence::kAnswered;
  }
  if (std::all_of(answers, answers + count, idle)) return Silence::kNoEcho;
  if (std::any_of(answers, answers + count, holdsShiftedEcho)) return Silence::kOutOfStep;
  return Silence::kGarbled;
}

EnableAttempts enterProgramming(Link& link, std::vector<uint32_t>* answers) {
  link.resetIntoProgramming();
  uint32_t seen[kEnableAttempts];
  for (int attempt = 0; attempt < kEnableAttempts; ++attempt) {
    const uint32_t answer = link.exchange(kProgrammingEnable, false);
    seen[attempt] = answer;
    if (answers != nullptr) answers->push_back(answer);
    if (answerEcho(answer) == kEnableEcho) {
      lastEnableSilence = Silence::kAnswered;
      return {attempt, Silence::kAnswered};
    }
    link.extraPulse();
  }
  lastEnableSilence = silenceOf(seen, kEnableAttempts);
  return {-1, lastEnableSilence};
}

Silence lastSilence() {
  return lastEnableSilence;
}

}  // namespace kesto::engine
