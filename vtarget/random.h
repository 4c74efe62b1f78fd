// The virtual target's random numbers (line noise, access jitter): splitmix64, whose
// every seed, 0 included, gives a full-period sequence.
#pragma once

#include <cstdint>

namespace kesto::vtarget {

inline uint64_t nextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace kesto::vtarget
