// The QM4870 model on the virtual parallel port. It follows the reset line and SCK,
// takes MOSI at the rising edges, shifts its answer out on MISO, runs the
// instructions, and counts what the host did, right and wrong. With a plug file it is
// a board that comes and goes. Beside the port interface it offers a view for tests in
// the same process.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vtarget/device_state.h"
#include "vtarget/options.h"
#include "vtarget/port_device.h"
#include "vtarget/port_trace.h"
#include "vtarget/state_saver.h"

namespace kesto::vtarget {

// The SPI clock inside words, beside the fastest in Statistics: its mean.
struct ClockFigures {
  uint64_t periodSumNs = 0;  // rising edge to rising edge, within a word
  uint64_t periods = 0;
};

class Target final : public PortDevice {
 public:
  // A device with the given state, saved to stateFile after each write page, write
  // lock bits and chip erase (done before the next instruction), and when closed.
  Target(std::string stateFile, Options options, const DeviceState& state);
  ~Target() override;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  void writeData(uint8_t value, uint64_t timeNs) override;
  void writeControl(uint8_t value, uint64_t timeNs) override;
  uint8_t readStatus(uint64_t timeNs) override;
  bool close(std::string& error) override;
  AccessLatency accessLatency() const override { return options_.latency; }

  const Statistics& statistics() const { return state_.statistics; }
  const ClockFigures& clockFigures() const { return clock_; }
  const std::string& stateFile() const { return stateFile_; }
  const Options& options() const { return options_; }
  const Flash& flash() const { return state_.flash; }
  // Wire sense: a 0 bit is a set flag (lockFlags() in lock_bits.h turns them round).
  uint8_t lockBits() const { return state_.lockBits; }
  uint8_t signature() const { return state_.signature; }
  std::vector<PortAccess> trace() const { return trace_.accesses(); }
  // Register accesses that reached the device: data and control writes, status reads.
  uint64_t portAccesses() const { return portAccesses_; }
  // Transactions the host began: writes of 0x02 (the port held) to the control register.
  uint64_t holds() const { return holds_; }
  // Starts the statistics (the write-cycle value with them), the access and hold counts
  // and the trace afresh.
  void clearStatistics();

 private:
  void resetLineRose(uint64_t timeNs);
  void risingEdge(bool mosi, uint64_t timeNs);
  void fallingEdge(uint64_t timeNs);
  bool phaseTooShort(uint64_t phaseNs);
  void startAnswer(uint64_t timeNs);
  void execute(uint32_t word, uint64_t timeNs);
  void programPage(size_t page, uint64_t timeNs);
  bool misoLevel(uint64_t timeNs);
  // False while no board is on (absent, or no plug file) and once the device has
  // stopped answering: its state could not be saved, or the stop option's count is
  // reached. Looks at the plug file when it is due.
  bool powered(uint64_t timeNs);
  // Whether the plug file is there; a board just put on starts as after power-up, with
  // the faults the file names.
  void lookAtPlug(uint64_t timeNs);
  // The serial logic as after a reset or power-up.
  void restartSerialLogic(uint64_t timeNs);
  // The port's stuck bits and a board's own.
  void setStuck(const std::vector<StuckBits>& board);

  const std::string stateFile_;
  const Options options_;
  const double minPhaseNs_;
  StateSaver saver_;
  DeviceState state_;
  std::array<uint8_t, kFlashSize> stuck_{};
  std::array<uint8_t, kPageSize> pageBuffer_;
  PortTrace trace_;
  ClockFigures clock_;
  uint64_t portAccesses_ = 0;
  uint64_t holds_ = 0;

  // The port lines as last written; unknown until the first write.
  bool linesKnown_ = false;
  uint8_t data_ = 0;
  uint64_t resetLowSinceNs_ = 0;

  // SCK phases since the last reset.
  bool haveRise_ = false;
  bool haveFall_ = false;
  uint64_t lastRiseNs_ = 0;
  uint64_t lastFallNs_ = 0;
  bool wrongNextBit_ = false;

  // Serial logic: bits of the current frame and what MISO carries.
  uint32_t shift_ = 0;
  unsigned count_;
  bool echoing_ = false;
  uint8_t echo_ = 0;
  bool answering_ = false;
  uint8_t answer_ = 0;
  uint64_t answerReadyNs_ = 0;
  bool earlyReadCounted_ = false;

  bool programming_ = false;
  uint64_t busyUntilNs_ = 0;
  bool writePagePending_ = false;
  uint64_t writePageNs_ = 0;
  uint64_t random_;
  uint64_t instructions_ = 0;
  bool stopped_ = false;

  // The board behind a plug file: off, on, or on but refused (its faults unreadable),
  // and when the file is looked at next.
  enum class Plug { kOff, kOn, kRefused };
  const bool watchesPlug_;
  Plug plug_;
  uint64_t nextPlugLookNs_ = 0;
};

// The model the port kit holds open through openDevice, the first port's when it
// holds several; null when none.
Target* activeTarget();
// The open model behind this state file, as named to openDevice; null when none.
Target* activeTarget(const std::string& stateFile);

}  // namespace kesto::vtarget
