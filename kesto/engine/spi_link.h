// The timing of a bit-bang link (SPI mode 0 by setting and sampling single lines,
// timed by calibrated busy loops on the performance counter), and the parallel port's
// link as plain calls on a port base.
#pragma once

#include <cstdint>
#include <vector>

#include "kesto/engine/bit_bang_pins.h"
#include "kesto/engine/programming_enable.h"
#include "platform/clock.h"

namespace kesto::engine {

// One of the link's waits: a busy-loop count, and its place on the performance counter.
// Without a counter the loop alone waits. With one, the counter ends the wait: the loop
// runs in pieces between readings, so that a count that came out too long (a calibration
// that a pause of the process stretched) stretches no wait, and a processor that speeds
// up after calibration shortens none.
struct SpiWait {
  uint32_t count = 0;  // busy-loop iterations
  // The least the wait lasts from its first reading (after a mark, from the mark), so
  // that an access before it that ran late (an interrupt) leaves the SCK phase it
  // times no shorter.
  uint64_t minTicks = 0;
  // Its step in a word's schedule, port accesses included; 0: no counter.
  uint64_t spanTicks = 0;
  // The part of the step that lies before a mark: a wait that comes first after one
  // steps by spanTicks - leadTicks.
  uint64_t leadTicks = 0;
};

struct SpiDelays {
  SpiWait halfBit;  // each half of an SPI bit
  SpiWait read;     // in place of the half bit before data bit 24 is read
  // The least rising-to-rising SCK period, in ticks (0: no counter), and the fastest
  // write of the lines that calibration saw: the start of the rising edges' pacing.
  uint64_t periodTicks = 0;
  uint64_t writeTicks = 0;
};

// Paces the half bits of one word against deadlines on the counter taken from its
// start, or from its last mark: a half bit ends once the counter has passed the steps
// of all the halves since, so no wait's overhead adds to the next and, with a deadline
// already past, one reading ends a wait (none more after a mark). Each wait also lasts
// its floor from its first reading. A half bit that ends later than span - floor past its deadline (an
// interrupt) moves the deadlines after it: no half bit is shortened to catch up.
class SpiPacer {
 public:
  SpiPacer();  // the word's start
  void wait(const SpiWait& w);
  // The schedule starts afresh now: after a port access that may take long (the
  // status read and the rising edge), so that the period it begins is never short.
  // The counter's reading.
  uint64_t mark();
  // Spins until the counter has reached deadline; its last reading.
  uint64_t waitUntil(uint64_t deadline);

 private:
  const platform::Clock& clock_;
  uint64_t last_ = 0;    // the reading that ended the last wait, or the mark
  uint64_t next_ = 0;    // the schedule's deadline of the last wait
  bool marked_ = false;  // a mark came after the last wait
};

// Spins a volatile counter up from 0 to count. The same loop waits and is measured.
void busyLoop(uint32_t count);

// The SPI clock in Hz: the smaller of the bound and one eighth of the device clock.
uint32_t spiClockHz(float clockHz, uint32_t maxSpiHz);

// Times the lines' accesses and the busy loop for the SPI clock (spiClockHz).
SpiDelays calibrateDelays(BitBangPins& pins, float clockHz, uint32_t maxSpiHz);

// ---- The parallel port's link as calls on its base address ---------------------------

SpiDelays SpiCalibrateDelays(int portBase, float clockHz, uint32_t maxSpiHz);

// Sends word most significant bit first and returns the 32 bits received meanwhile.
// A read delay with a count of 0 times bit 24 like every other bit.
uint32_t SpiExchange(uint32_t word, int portBase, const SpiWait& halfBitDelay,
                     const SpiWait& readDelay);

// Resets the device into programming mode, with up to 64 attempts. True when it
// answered, or when simulation mode is on.
bool SpiEnterProgramming(int portBase, const SpiWait& halfBitDelay);

// The same reset and attempts, each failed one followed by an extra clock pulse, whatever
// the simulation flag: the number of the attempt the device answered, from 0, or -1.
// When answers is given, each attempt's answer is added to it.
int SpiEnterAttempts(int portBase, const SpiWait& halfBitDelay, std::vector<uint32_t>* answers);

// Resets the device again and leaves the port idle.
void SpiReleaseTarget(int portBase);

}  // namespace kesto::engine
