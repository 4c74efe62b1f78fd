#include "programs/tarnel/option_effects.h"

#include "kesto/kesto.h"
#include "programs/tarnel/number_reading.h"

namespace tarnel {
namespace {

constexpr int kHighestPortNumber = 4;

void unattendedAction(KestoStartParameters& s, int action) {
  s.startAction = action;
  s.unattended = 1;
}

// Only port and clock stay changeable.
void supervised(KestoStartParameters& s) {
  s.startAction = KESTO_START_PROGRAM_VERIFY;
  s.unattended = 0;
  s.enableFile = 0;
  s.enableAction = 0;
  s.enableDeviceInfo = 0;
  s.enableLock = 0;
}

// Bits 0 to 3 of the value become bits 1 to 4: write-protect size and boot block.
void writeProtect(KestoStartParameters& s, const char* value) {
  constexpr unsigned kBits = KESTO_LOCK_WRITE_SIZE_MASK | KESTO_LOCK_BOOT_BLOCK;
  s.lockFlags |= static_cast<int>((static_cast<unsigned>(readInteger(value)) * 2u) & kBits);
}

void port(KestoStartParameters& s, const char* value) {
  const int number = readInteger(value);
  if (number >= 1 && number <= kHighestPortNumber) s.portNumber = number;
}

// The range holds for the value as a 32-bit float; one far outside never reaches the
// conversion, which could overflow.
void clock(KestoStartParameters& s, const char* value) {
  const double read = readFraction(value);
  const bool near = read > KESTO_MIN_CLOCK_MHZ - 1 && read < KESTO_MAX_CLOCK_MHZ + 1;
  const float mhz = near ? static_cast<float>(read) : 0.0f;
  s.clockMHz = mhz >= KESTO_MIN_CLOCK_MHZ && mhz <= KESTO_MAX_CLOCK_MHZ ? mhz : 0.0f;
}

struct OptionEffect {
  char letter;
  void (*apply)(KestoStartParameters& settings, const char* value);
};

constexpr OptionEffect kEffects[] = {
    {'p',
     [](KestoStartParameters& s, const char*) { unattendedAction(s, KESTO_START_PROGRAM_VERIFY); }},
    {'v', [](KestoStartParameters& s, const char*) { unattendedAction(s, KESTO_START_VERIFY); }},
    {'r', [](KestoStartParameters& s, const char*) { unattendedAction(s, KESTO_START_READ); }},
    {'s', [](KestoStartParameters& s, const char*) { supervised(s); }},
    {'R', [](KestoStartParameters& s, const char*) { s.lockFlags |= KESTO_LOCK_READ; }},
    {'W', writeProtect},
    {'l', port},
    {'c', clock},
};

}  // namespace

bool applyOption(int letter, const char* value, KestoStartParameters& settings) {
  for (const OptionEffect& effect : kEffects) {
    if (effect.letter == letter) {
      effect.apply(settings, value);
      return true;
    }
  }
  return false;
}

}  // namespace tarnel
