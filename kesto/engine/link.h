// A link: what moves the QM4870's 32-bit instruction words and its reset edges
// between the host and the device, and keeps the interface's timing: the SPI bound on
// every period, the reset pulse of at least 200 us, the read delay before data bit 24
// and the waits after a page write, an erase and the lock bits. A Session (session.h)
// drives one; nothing above a link knows about registers, lines or transfers.
//
// Adding a link:
// - A bit-bang cable, whose lines the host sets and samples one at a time, supplies
//   only its lines: a BitBangPins (bit_bang_link.h). BitBangLink paces and calibrates
//   it exactly as it does the parallel port's registers (ParallelPortPins).
// - A cable that clocks words itself derives from Link: exchange() a word at a time,
//   or batches() with queue() many words and flush() once for their answers. Every
//   step with a fixed wait (page write, erase, lock bits, reset pulse) keeps its wait:
//   by flushing first and waiting on the host, or, for a wait the cable can keep itself
//   in order with the words (waitUs), by queueing it with them.
#pragma once

#include <cstdint>
#include <string>

namespace kesto::engine {

class Link {
 public:
  virtual ~Link() = default;

  // What a session claims while it holds the link: one session per key in the process.
  virtual std::string claimKey() const = 0;
  // The fastest SPI clock the cable itself can do, in Hz; 0 when only the bound limits it.
  virtual uint32_t cableMaxSpiHz() const { return 0; }
  // Measures the link's timing for the device clock and the SPI bound; before the
  // first word of a session.
  virtual void calibrate(float clockHz, uint32_t maxSpiHz) = 0;
  // The SPI clock the link gives: for a cable that clocks words itself, the clock its
  // divisor sets; for a bit-bang cable, what its rising-to-rising SCK periods took in
  // the words since calibration, and before any the clock calibration aimed at (the
  // least of the bound, an eighth of the device clock and the cable's own). 0 before
  // calibration.
  virtual uint32_t effectiveSpiHz() const = 0;
  // The lines are the session's from here until release().
  virtual void hold() = 0;
  // Reset low for at least 200 us, then the lines ready for the first programming enable.
  virtual void resetIntoProgramming() = 0;
  // One extra SCK pulse, which moves a device that is out of step by one bit.
  virtual void extraPulse() = 0;
  // Sends word most significant bit first and returns the 32 bits received meanwhile.
  // carriesData: the answer's last byte is data, read after the read delay. A batching
  // link sends what is queued first.
  virtual uint32_t exchange(uint32_t word, bool carriesData) = 0;
  // True when queued words are answered only at flush(); false when queue() answers
  // at once (the default, word by word).
  virtual bool batches() const { return false; }
  // A word whose answer lands in *answer (when given) by the next flush().
  virtual void queue(uint32_t word, bool carriesData, uint32_t* answer);
  // Of a batching link: the data reads whose answers one flush brings back in one
  // transfer; more are answered in as many transfers as they take.
  virtual uint32_t readsPerFlush() const { return 1; }
  virtual void flush() {}
  // A fixed wait after a step: whatever is queued goes out first, unless the link
  // keeps the wait in order with the words itself.
  virtual void waitUs(uint32_t microseconds);
  virtual void sleepMs(uint32_t milliseconds);
  // Resets the device again and leaves the lines idle and let go.
  virtual void release() = 0;
};

}  // namespace kesto::engine
