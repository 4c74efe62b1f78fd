// One board's link for the length of a run: the claim on it and the run's priority,
// the calibration, programming mode, and the operations of the serial programming
// interface (signature, lock bits, erase, page load and write, reads, the verify of a
// span). What happens is reported as typed steps to an observer; the texts the user
// reads are made from them at the edge (step_texts.h).
//
// A session drives any Link (link.h); the transaction and the flash test are scripts
// over one (transaction.h), as is the device query of the shared run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kesto/engine/link.h"
#include "kesto/engine/port_hold.h"
#include "kesto/engine/programming_enable.h"
#include "kesto/engine/run_priority.h"

namespace kesto::engine {

enum class StepKind : uint8_t {
  checkingForDevice,
  readingSignature,
  settingWriteCycleTime,
  erasing,
  programmingPage,
  verifyingPage,
  readingPage,
  writingLockBits,
  readingLockBits,
};

struct Step {
  StepKind kind;
  int page = 0;        // the page a page step is about
  int pagesDone = 0;   // steps of its kind done before it in this pass
  int pages = 0;       // steps of its kind this pass makes
  uint32_t bytes = 0;  // the bytes it moves: loaded, verified or read
  int pass = 0;        // of a flash test: this pass, from 0
  int passes = 0;      // of a flash test: how many; 0 outside one
};

// Device bytes first..last, both inclusive.
struct AddressSpan {
  uint32_t first;
  uint32_t last;
};

class StepObserver {
 public:
  virtual ~StepObserver() = default;
  // A step begins; false stops the run before it.
  virtual bool step(const Step& step) = 0;
};

class Session {
 public:
  // Claims the link for this session, unless another session in the process holds
  // it; claimed, the session runs at the priority kestoSetRunPriority asks for.
  explicit Session(Link& link);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool claimed() const { return hold_.taken(); }
  Link& link() { return link_; }

  // The observer of the steps reported from here on; null for none.
  void observe(StepObserver* observer) { observer_ = observer; }
  StepObserver* observer() const { return observer_; }
  // Tells the observer; false when it asks to stop.
  bool report(const Step& step);

  // The link calibrated for the device clock and the SPI bound (or the cable's own
  // limit, when lower), and its lines held.
  void begin(float clockHz, uint32_t maxSpiHz);
  // Programming mode: true when the device echoed the enable, or in simulation mode.
  bool enter();
  // What the device sent instead of the echo at the last enter(); kAnswered after an echo.
  Silence silence() const { return silence_; }

  // Reads that are handed out unchecked: nothing when no two (three once the line has
  // shown noise) agree within the attempts.
  std::optional<uint8_t> readSignature();
  std::optional<uint8_t> readLockBits();
  std::optional<uint8_t> readByte(uint32_t address);
  // The line has shown noise: reads take three that agree from now on.
  bool noisy() const;
  // For a batching link: the bytes first..first + count - 1 into into, each read as
  // often as agreeing takes, all reads queued at once; a byte whose reads disagree is
  // read again alone. False when some byte has no reads that agree.
  bool readBatched(uint32_t first, uint32_t count, uint8_t* into);

  // The bytes of the spans, each read once, against image (indexed by address): the
  // first address that differs; none in simulation mode.
  std::optional<uint32_t> verifySpans(const std::vector<AddressSpan>& spans,
                                      const uint8_t* image);

  void setWriteCycleTime();
  // Chip erase and its wait.
  void erase();
  // A page's bytes into the device's page buffer, then the page written and its wait.
  void loadPage(const uint8_t* bytes);
  void writePage(int page);
  // The lock bits written and their wait.
  void writeLockBits(int lockFlags);
  // The device still echoes the programming enable; always in simulation mode.
  bool stillAnswers();

  // Resets the device and lets the lines go.
  void release() { link_.release(); }

 private:
  std::optional<uint8_t> readAgreed(uint32_t word);

  Link& link_;
  PortHold hold_;
  std::unique_ptr<RunPriority> priority_;
  StepObserver* observer_ = nullptr;
  float clockHz_ = 0.0f;
  int readsToAgree_;
  Silence silence_ = Silence::kAnswered;
};

}  // namespace kesto::engine
