// Programming mode: the reset, then the programming enable until the device echoes it,
// with an extra clock pulse after each attempt it did not answer in step.
#pragma once

#include <cstdint>
#include <vector>

namespace kesto::engine {

class Link;

constexpr int kEnableAttempts = 64;

// What a device that never echoed the programming enable sent instead.
enum class Silence {
  kAnswered,   // it echoed in step: no silence
  kNoEcho,     // its data line stayed at one level: no device, power or cable
  kOutOfStep,  // the echo came, but never at its place in the answer
  kGarbled,    // the answers changed but held no echo
};
// Of the answers to the enable attempts, in their order.
Silence silenceOf(const uint32_t* answers, int count);

struct EnableAttempts {
  int answeredAt = -1;  // the attempt the device echoed, from 0; -1 for none
  Silence silence = Silence::kAnswered;
};

// Resets the device on the link into programming mode with up to kEnableAttempts
// attempts; each attempt's answer is added to answers when given.
EnableAttempts enterProgramming(Link& link, std::vector<uint32_t>* answers);
// The silence of the last enterProgramming on this thread, for callers of the C
// interface's transaction, which hands out only a result code.
Silence lastSilence();

}  // namespace kesto::engine
